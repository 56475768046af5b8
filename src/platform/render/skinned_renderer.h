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
#include "platform/render/lit_program.h"
#include "platform/render.h"

namespace ql::detail {

// What a lit pass draws with: the scene renderer fills it per camera.
struct LitFrame {
  glm::mat4 viewProj{1.0f}, lightViewProj{1.0f};
  glm::vec3 lightDir{0, -1, 0}, lightColor{1.0f}, ambient{0.4f}, fogColor{0.6f}, cameraPos{0.0f};
  glm::vec3 fogRange{30, 160, 1};  // start, end, on
  glm::vec2 shadowParams{0.8f, 0.0015f};
  bool shadowed = false;  // the shadow map is bound on texture unit 1
  // Levels of detail: one unit's size in pixels at distance 1 along forward (0: the finest
  // always), and the largest error allowed in pixels.
  float pixelsPerUnit = 0, maxError = 1;
  glm::vec3 forward{0, 0, 1};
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

 private:
  struct Instance {
    float color[4];
    float params[4];  // receive shadows, unlit, -, first bone matrix
    float emission[4];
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

  LitProgram lit_[4];  // textured x shadowed
  GLuint depthProgram_ = 0;
  GLint depthViewProj_ = -1;
  GLuint boneBuffer_ = 0, boneTexture_ = 0, instanceVbo_ = 0;
  std::size_t boneCapacity_ = 0, instanceCapacity_ = 0;
  std::vector<glm::mat4> bones_, scratch_;
  std::vector<Item> items_;
  std::unordered_map<const Transform*, int> boneBases_;
  std::vector<Instance> instances_;
};

}  // namespace ql::detail
