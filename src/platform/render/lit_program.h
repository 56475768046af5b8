// LitProgram: one linked variant of the lit shader, shared by the scene's meshes and the skinned
// meshes, and the frame block (one uniform buffer per camera pass) every variant reads.
#pragma once

#include <GL/glcorearb.h>

#include <cmath>
#include <string>

#include <glm/glm.hpp>

namespace ql::detail {

// Texture units of the lit shaders.
enum LitUnit : int {
  kUnitBase = 0,
  kUnitShadow = 1,
  kUnitBones = 2,
  kUnitNormal = 3,
  kUnitMetalRough = 4,
  kUnitOcclusion = 5,
  kUnitEmissive = 6,
};

struct LitProgram {
  GLuint id = 0;
  GLint maps = -1;  // uMaps: which of the normal, metal-rough, occlusion and emissive textures are bound
};

constexpr int kMaxCascades = 3;
constexpr int kMaxPointLights = 4;

// The uniform block "Frame" (std140), filled once per camera pass.
struct FrameBlock {
  glm::mat4 viewProj{1.0f};
  glm::mat4 shadow[kMaxCascades] = {glm::mat4(1.0f), glm::mat4(1.0f), glm::mat4(1.0f)};  // world to atlas uv + depth
  glm::vec4 cascadeEnds{0.0f};              // view depth where each cascade ends; w: cascades in use (0: no shadows)
  glm::vec4 lightDir{0, -1, 0, 0};          // the way the sun's light travels; w: shadow strength
  glm::vec4 lightColor{1.0f};               // linear, times intensity; w: the shadow filter's spread (atlas uv)
  glm::vec4 cameraPos{0.0f};                // w: 1 = write tone-mapped, display-ready colour (no post chain)
  glm::vec4 cameraForward{0, 0, 1, 1};      // w: exposure
  glm::vec4 fogColor{0.0f};                 // linear; w: 1 = fog on
  glm::vec4 fogRange{30, 160, 1, 1};        // start, end, largest cover; w: 1 / the shadow atlas's tiles
  glm::vec4 sh[9]{};                        // the sky's irradiance as order-2 spherical harmonics (linear)
  glm::vec4 pointPos[kMaxPointLights]{};    // xyz; w: range (0: unused)
  glm::vec4 pointColor[kMaxPointLights]{};  // linear, times intensity
  glm::vec4 counts{0.0f};                   // x: point lights in use
};

// A colour as authored (sRGB, as seen) in linear light; above 1 (a glow) it scales linearly.
inline float linearChannel(float c) {
  if (c <= 0.0f) return 0.0f;
  if (c > 1.0f) return c;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
template <class C>
glm::vec3 linearColour(const C& c) {
  return {linearChannel(c.r), linearChannel(c.g), linearChannel(c.b)};
}

// The GLSL of the frame block and the shading helpers every lit variant shares (after the
// version line and defines, before the vertex or fragment shader's own code).
const char* litCommonSource();

// Links a lit variant into p, binds its frame block to binding 0 and its samplers to their
// units, leaving the program in use; false and *error on failure.
bool linkLitProgram(LitProgram& p, const char* vs, const char* fs, const std::string& defines, std::string* error);

}  // namespace ql::detail
