// The window's GL side (internal): the scene renderer (instanced batches, shadow map, fog) and
// the UI painter that turns UI draw commands into ImGui draw lists.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render.h"
#include "platform/render/debug_lines_renderer.h"
#include "platform/render/effects_renderer.h"
#include "platform/render/gpu_garbage.h"
#include "platform/render/lit_program.h"
#include "platform/render/post_process.h"
#include "platform/render/skinned_renderer.h"

struct ImDrawList;

namespace ql::detail {

// Uploads a texture when it changed; returns its GL name.
GLuint ensureTexture(Texture& texture);

void freeGpuGarbage();

// The scene's lit and depth shaders (skinned meshes build them with their own inputs in front).
// The vertex and fragment sources include the frame block (litCommonSource()).
const char* litVertexShader();
const char* litFragmentShader();
const char* depthVertexShader();
const char* depthFragmentShader();
// Compiles and links a program from vertex and fragment sources behind the GLSL version line
// and `defines`; 0 and *error on failure.
GLuint linkProgram(const char* vs, const char* fs, const std::string& defines, std::string* error);
// A linear colour as the display pass shows it (the lit shader's tone curve).
glm::vec3 displayOf(const glm::vec3& linear, float exposure);
// The defines the lit variants get for a preset (the shadow filter's taps).
std::string litQualityDefines(RenderQuality quality);

class SceneRenderer {
 public:
  bool init(std::string* error);
  void shutdown();
  // Draws every camera's view into the current framebuffer (fbWidth x fbHeight pixels).
  void render(int fbWidth, int fbHeight, FrameStats& stats);
  void setHalfResolutionEffects(bool on) { effects_.halfResolution = on; }
  // The cascades' size each (they sit side by side in one depth texture).
  int shadowMapSize = 1024;
  // The look: the preset (what the frame costs) and antialiasing, applied from the next frame.
  void setQuality(RenderQuality quality, bool antialiasing);
  // Off: one draw call per object instead of one per mesh and texture (the reference the
  // instancing is measured against).
  bool instancing = true;
  bool levelsOfDetail = true;
  bool physicsDebug = false;  // colliders, contacts and the navigation mesh as lines (F4)
  bool passTimings = false;   // FrameStats::passes, waiting for the GPU around each pass

 private:
  struct Instance {
    float model[16];
    float color[4];
    float params[4];  // receive shadows, unlit, distance from the camera, -
    float emission[4];
    float material[4];  // metallic, roughness, normal scale, occlusion strength
  };
  // A batch draws one mesh with one set of textures (null: none of that kind; base: white).
  struct Key {
    Mesh* mesh;
    Texture* base;
    Texture* normal;
    Texture* metalRough;
    Texture* occlusion;
    Texture* emissive;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::size_t h = std::hash<const void*>()(k.mesh);
      for (const void* p : {static_cast<const void*>(k.base), static_cast<const void*>(k.normal),
                            static_cast<const void*>(k.metalRough), static_cast<const void*>(k.occlusion),
                            static_cast<const void*>(k.emissive)})
        h = h * 31u ^ std::hash<const void*>()(p);
      return h;
    }
  };
  static Key keyOf(Mesh* mesh, const Material& m);
  struct Batch {
    Key key;
    bool doubleSided;
    std::vector<Instance> instances;
    std::size_t offset = 0;   // first instance in the uploaded buffer
    float farthestReach = 0;  // the smallest distance from the camera to an instance's far side
  };
  static constexpr int kTextured = 1, kDoubleSided = 2, kShadowed = 4, kMaps = 8, kVariants = 16;
  // The variant, linked on first use for the current quality; nullptr (and *error) when it fails.
  const LitProgram* litVariant(int variant, std::string* error);
  // Binds a batch's material textures to their units and tells the program which are there.
  static void bindMaps(const LitProgram& p, Texture* normal, Texture* metalRough, Texture* occlusion,
                       Texture* emissive);
  // Fills and binds the frame block for a pass.
  void uploadFrame(const FrameBlock& block);
  // Works out the cascades around the camera and draws them into the shadow atlas.
  void renderShadowCascades(const Light& light, const glm::vec3& lightDir, const Camera& cam, FrameStats& stats);

  // Collects the visible renderers into batches (planes of the view-projection to cull with).
  // With an eye, batches and their instances are put in drawing order: nearest first, so the
  // depth test spares the pixels behind them their shading, and large meshes (the ground) last.
  // Meshes with levels of detail are drawn at the coarsest level whose error looks no larger
  // than maxError pixels: pixelsPerUnit is one unit's size on screen at distance 1 along
  // forward from the eye (perspective) or anywhere (orthographic views, the shadow map).
  struct LodScale {
    float pixelsPerUnit = 0;  // 0: always the finest level
    float maxError = 1.0f;
    bool perspective = false;
    glm::vec3 forward{0, 0, 1};
  };
  // Renderers collected while cameraFrame_ is set (the camera passes) keep it as the frame a
  // camera drew them on.
  void collect(const glm::mat4& viewProj, std::uint32_t layerMask, bool castersOnly, const glm::vec3* eye,
               const LodScale& lod);
  std::uint64_t cameraFrame_ = 0;
  void upload();
  void drawBatches(bool depthOnly, bool shadowed, FrameStats& stats);
  void ensureMesh(Mesh& mesh);
  // Draws the shadow map around the main camera (or the first camera) for the light.
  void renderShadowMap(const Light& light, const glm::vec3& lightDir, const std::vector<Camera*>& cameras,
                       FrameStats& stats);
  int cascades() const;

  // With passTimings: waits for the GPU and adds the time since the last mark to *pass (none:
  // only starts the next span).
  void markPass(double* pass);

  LitProgram lit_[kVariants];
  RenderQuality quality_ = RenderQuality::Medium;
  bool antialiasing_ = true;
  GLuint frameUbo_ = 0;
  FrameBlock frame_;
  glm::mat4 cascadeMatrix_[kMaxCascades];  // world to atlas uv and depth, per cascade
  glm::vec4 cascadeEnds_{0.0f};
  float shadowSpread_ = 0;  // the filter's reach in atlas uv
  PostProcess post_;
  double passMark_ = 0;
  GLuint depthProgram_ = 0;
  GLuint shadowFbo_ = 0, shadowTex_ = 0;
  int atlasTiles_ = 0;        // the shadow atlas is this many cascades' tiles wide
  bool shadowReady_ = false;  // the atlas holds the scene as cascadeMatrix_ sees it
  SkyLook harmonicsFor_;      // the sky harmonics_ were worked out for
  bool harmonicsReady_ = false;
  glm::vec4 harmonics_[9];
  std::vector<std::pair<float, PointLight*>> pointOrder_;
  // Two instance buffers taken in turn, so a pass never writes the buffer the previous one reads.
  GLuint instanceVbo_[2] = {0, 0};
  std::size_t instanceCapacity_[2] = {0, 0};
  int currentVbo_ = 0;
  std::vector<Batch> batches_;
  std::vector<std::size_t> drawOrder_;  // indices into batches_
  std::unordered_map<Key, std::size_t, KeyHash> batchIndex_;
  // The meshes and textures live renderers use, gathered each frame into kept storage, so an
  // idle frame allocates nothing.
  std::vector<const Mesh*> liveMeshes_;
  std::vector<const Texture*> liveTextures_;
  std::vector<Instance> uploadBuffer_;
  GLint uDepthViewProj_ = -1;
  // Framebuffers of the cameras that draw into textures (Camera::targetTexture).
  struct Target {
    std::weak_ptr<Texture> texture;
    GLuint colour = 0;  // the texture's GL name when the framebuffer was made
    GLuint fbo = 0, depth = 0;
    int width = 0, height = 0;
    std::uint64_t context = 0;
  };
  std::vector<Target> targets_;
  // Binds the framebuffer that draws into texture (made on first use).
  void bindTarget(const TexturePtr& texture);
  static void releaseTarget(Target& t);
  SkinnedRenderer skinned_;
  EffectsRenderer effects_;  // decals, particles and trails over each camera's view
  DebugLinesRenderer debugLines_;
};

// Paints UI draw commands into an ImGui draw list.
void paintUi(ImDrawList& list, const std::vector<UiDrawCommand>& commands);

}  // namespace ql::detail
