// The window's drawing of skinned meshes (internal): bone matrices of every skinned renderer in
// one texture buffer a frame, instanced draws by mesh and texture with the scene's lit and
// depth shaders built with skinning, into the camera passes and the shadow map.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/model.h"
#include "platform/render.h"
#include "platform/render/lit_program.h"

namespace ql::detail {

// What a lit pass draws with: the scene renderer fills it per camera.
// (The frame block with the light, shadows, sky and fog is bound by the scene renderer.)
struct LitFrame {
  glm::mat4 viewProj{1.0f};
  glm::vec3 cameraPos{0.0f};
  bool shadowed = false;  // the shadow atlas is bound on its unit
  // Levels of detail: one unit's size in pixels at distance 1 along forward (0: the finest
  // always), and the largest error allowed in pixels.
  float pixelsPerUnit = 0, maxError = 1;
  glm::vec3 forward{0, 0, 1};
  RenderQuality quality = RenderQuality::Medium;
};

class SkinnedRenderer {
 public:
  bool init(std::string* error);
  void shutdown();
  // Once a frame before any pass: the bone matrices of every visible character.
  void prepare();
  // drawnFrame: the number each renderer this camera draws keeps (see ql::drawnFrame()).
  void draw(const LitFrame& frame, std::uint32_t layerMask, FrameStats& stats, std::uint64_t drawnFrame);
  // pixelsPerUnit: shadow-map texels per unit (0: the finest level), maxError in texels.
  void drawDepth(const glm::mat4& viewProj, float pixelsPerUnit, float maxError, FrameStats& stats);
  // The lit variants are linked again for a new preset when next drawn with.
  void setQuality(RenderQuality quality);

 private:
  struct Instance {
    float color[4];
    float params[4];  // receive shadows, unlit, -, first bone matrix
    float emission[4];
    float material[4];  // metallic, roughness, normal scale, occlusion strength
  };
  struct Item {
    SkinnedMeshRenderer* renderer;
    int boneBase;
    glm::vec3 center;
    float radius;
  };
  void ensureMesh(Mesh& mesh, const SkinWeights& skin);
  // Culls, batches and draws the items with the bound program; depthOnly skips materials.
  struct LodChoice {
    float pixelsPerUnit = 0, maxError = 1;
    bool perspective = false;
    glm::vec3 eye{0.0f}, forward{0, 0, 1};
  };
  // drawnFrame (0: none, the shadow map) is written into every renderer drawn.
  void drawItems(const glm::mat4& viewProj, std::uint32_t layerMask, bool depthOnly, bool castersOnly,
                 const LitFrame* frame, const LodChoice& lod, std::uint64_t drawnFrame, FrameStats& stats);

  // textured x shadowed x material maps, linked on first use
  LitProgram lit_[8];
  RenderQuality quality_ = RenderQuality::Medium;
  const LitProgram* variant(int v);
  GLuint depthProgram_ = 0;
  GLint depthViewProj_ = -1;
  GLuint boneBuffer_ = 0, boneTexture_ = 0, instanceVbo_ = 0;
  std::size_t boneCapacity_ = 0, instanceCapacity_ = 0;
  std::vector<glm::vec4> bones_;  // three rows a bone
  std::vector<glm::mat4> scratch_;
  std::vector<Item> items_;
  std::unordered_map<const Transform*, int> boneBases_;
  std::vector<Instance> instances_;
};

}  // namespace ql::detail
