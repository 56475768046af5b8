// The window's GL side (internal): the scene renderer (instanced batches, shadow map, fog) and
// the UI painter that turns UI draw commands into ImGui draw lists.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render.h"
#include "platform/render/gpu_garbage.h"

struct ImDrawList;

namespace ql::detail {

// Uploads a texture when it changed; returns its GL name.
GLuint ensureTexture(Texture& texture);

void freeGpuGarbage();

class SceneRenderer {
 public:
  bool init(std::string* error);
  void shutdown();
  // Draws every camera's view into the current framebuffer (fbWidth x fbHeight pixels).
  void render(int fbWidth, int fbHeight, FrameStats& stats);
  int shadowMapSize = 1024;
  // Off: one draw call per object instead of one per mesh and texture (the reference the
  // instancing is measured against).
  bool instancing = true;

 private:
  struct Instance {
    float model[16];
    float color[4];
    float params[4];  // receive shadows, unlit, -, -
    float emission[4];
  };
  struct Batch {
    Mesh* mesh;
    Texture* texture;
    bool doubleSided;
    std::vector<Instance> instances;
    std::size_t offset = 0;  // first instance in the uploaded buffer
  };
  struct Key {
    Mesh* mesh;
    Texture* texture;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.mesh) ^ (std::hash<const void*>()(k.texture) * 31u);
    }
  };
  // Collects the visible renderers into batches (planes of the view-projection to cull with).
  void collect(const glm::mat4& viewProj, std::uint32_t layerMask, bool castersOnly);
  void upload();
  void drawBatches(bool depthOnly, FrameStats& stats);
  void ensureMesh(Mesh& mesh);

  GLuint program_ = 0, depthProgram_ = 0;
  GLuint shadowFbo_ = 0, shadowTex_ = 0;
  GLuint instanceVbo_ = 0;
  std::size_t instanceCapacity_ = 0;
  std::vector<Batch> batches_;
  std::unordered_map<Key, std::size_t, KeyHash> batchIndex_;
  std::vector<Instance> uploadBuffer_;
  // uniform locations
  GLint uViewProj_ = -1, uLightViewProj_ = -1, uLightDir_ = -1, uLightColor_ = -1, uAmbient_ = -1,
        uFogColor_ = -1, uFogRange_ = -1, uCameraPos_ = -1, uTex_ = -1, uTextured_ = -1, uShadow_ = -1, uShadowParams_ = -1,
        uDepthViewProj_ = -1;
};

// Paints UI draw commands into an ImGui draw list.
void paintUi(ImDrawList& list, const std::vector<UiDrawCommand>& commands);

}  // namespace ql::detail
