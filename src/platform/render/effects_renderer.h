// The window's drawing of effects (internal): decals, particles and trails blended over the
// scene of each camera, each kind in one instanced draw call.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/effects.h"
#include "platform/render.h"

namespace ql::detail {

class EffectsRenderer {
 public:
  bool init(std::string* error);
  void shutdown();
  // The camera's view in the framebuffer (GL pixels, origin bottom left) and the framebuffer's size.
  struct View {
    int x = 0, y = 0, width = 0, height = 0;
    int fbWidth = 0, fbHeight = 0;
  };
  // Draws the camera's decals, then every particle and trail segment sorted back to front, over
  // what the scene pass left in the colour and depth buffers (depth tested, not written).
  // Large soft sprites (smoke, fire) are drawn at half resolution into an offscreen buffer tested
  // against the scene's depth halved, which is then laid over the view; small ones and streaks
  // (sparks, trails) are drawn at full resolution after them.
  void draw(const Camera& camera, const glm::mat4& viewProj, const View& view, FrameStats& stats);
  // Off: every sprite at full resolution (for comparing pictures and costs).
  bool halfResolution = true;
  // The framebuffer the camera pass draws into (0: the window's) and whether it holds linear
  // light (the HDR target: colours are converted and additive sprites glow past white).
  GLuint targetFbo = 0;
  bool linearOutput = false;
  // The half-resolution buffer holds half floats (set for the frame when any camera draws linear
  // light, so cameras drawing display colour in the same frame do not make it again), else eight
  // bits a channel.
  bool wideHalfBuffer = false;
  static constexpr float kAdditiveGlow = 4.0f;
  // A sprite whose radius on screen is at least this many pixels goes to the half-resolution buffer.
  static constexpr float kHalfResolutionPixels = 8.0f;

 private:
  struct SpriteInstance {
    float center[4];  // xyz, half width
    float axis[4];    // half length along a streak (zero: a square), look
    float color[4];
    float params[4];  // rotation (radians), additive, seed, -
  };
  struct DecalInstance {
    float model[16];
    float color[4];
  };
  void drawDecals(const Camera& camera, const glm::mat4& viewProj, FrameStats& stats);
  void drawSprites(const Camera& camera, const glm::mat4& viewProj, const View& view, FrameStats& stats);
  // Points the sprite attributes at instance `first` of the uploaded buffer and draws count.
  void drawSpriteRange(std::size_t first, std::size_t count, FrameStats& stats);
  // The half-resolution buffer at the framebuffer's size halved (made or resized); false when
  // it cannot be made, and then never tried again.
  bool ensureHalfBuffer(int fbWidth, int fbHeight);
  // Fresh storage for a stream buffer of at least bytes (capacity grows by doubling).
  static void reserveBuffer(GLuint buffer, std::size_t& capacity, std::size_t bytes);

  GLuint spriteProgram_ = 0, decalProgram_ = 0, compositeProgram_ = 0;
  GLint uCompositeRect_ = -1, uCompositeUv_ = -1;
  GLuint halfFbo_ = 0, halfColor_ = 0, halfDepth_ = 0, emptyVao_ = 0;
  int halfWidth_ = 0, halfHeight_ = 0;
  bool halfWide_ = false;     // the buffer holds half floats (linear light), else eight bits
  bool halfBroken_ = false;   // the buffer or the depth copy failed: full resolution from then on
  bool halfChecked_ = false;  // a depth copy into the current buffer went through
  GLint uSpriteLinear_ = -1, uDecalLinear_ = -1;
  GLint uSpriteViewProj_ = -1, uCamRight_ = -1, uCamUp_ = -1, uCamPos_ = -1, uDecalViewProj_ = -1;
  GLuint atlas_ = 0;  // the looks' covers, one cell each
  GLuint spriteVao_ = 0, spriteVbo_ = 0, decalVao_ = 0, decalVbo_ = 0;
  std::size_t spriteCapacity_ = 0, decalCapacity_ = 0;  // bytes
  // Reused every frame, so a steady effect load allocates nothing.
  std::vector<ParticleSprite> sprites_;
  std::vector<std::pair<float, std::uint32_t>> order_;  // depth, index into sprites_
  std::vector<SpriteInstance> spriteUpload_;
  std::vector<std::uint8_t> coarseFlags_;  // per entry of order_: drawn at half resolution
  std::vector<const Decal*> decals_;
  std::vector<DecalInstance> decalUpload_;
};

}  // namespace ql::detail
