// The window's sky and picture chain (internal): the procedural sky and its ambient light as
// spherical harmonics, the HDR scene target the cameras draw into, and the passes that make the
// displayed picture of it: ambient occlusion from the depth (half resolution), bloom of what
// shines brighter than white, tone mapping with gamma, and FXAA.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render.h"

namespace ql::detail {

// What the sky looks like: where the sun is and the colours, all linear.
struct SkyLook {
  glm::vec3 toSun{0.3f, 0.8f, 0.4f};  // unit, towards the sun
  glm::vec3 sunColor{1.0f};           // the sun's light (linear, times intensity)
  glm::vec3 zenith{0.16f, 0.32f, 0.62f};
  glm::vec3 horizon{0.60f, 0.70f, 0.80f};
  glm::vec3 ground{0.20f, 0.19f, 0.17f};
  float clouds = 0.45f;  // cover, 0 clear .. 1 overcast
};
// The sky's radiance towards direction d (unit), without clouds: what the ambient light is
// gathered from (the GLSL sky draws the same, clouds on top).
glm::vec3 skyRadiance(const SkyLook& sky, const glm::vec3& d);
// The irradiance of the sky (divided by pi) as the nine coefficients the lit shader reads.
void skyHarmonics(const SkyLook& sky, glm::vec4 out[9]);
// The clear sky (no clouds, the sun's disc and glow) as the sky pass draws it, by u = the root of
// (1 - the cosine of the angle to the sun) and v = the root of the direction's height, each 0..1
// over the texel centres: RGBA rows of kSkyTableWidth, kSkyTableHeight rows; display: tone-mapped
// with exposure, else linear light.
constexpr int kSkyTableWidth = 256, kSkyTableHeight = 32;
// The sky pass's tone curve (with the display's gamma) for a linear colour: what the sky below the
// horizon shows, so the cameras under the sky clear to it.
glm::vec3 skyDisplay(glm::vec3 linear, float exposure);
std::vector<float> skyTable(const SkyLook& sky, bool display, float exposure);

class PostProcess {
 public:
  bool init(std::string* error);
  void shutdown();

  // The HDR target at the framebuffer's size, made or resized, bound and cleared; false when it
  // cannot be made (then the cameras draw display colour straight into the window).
  bool beginScene(int width, int height);
  GLuint sceneFbo() const { return sceneFbo_; }

  // The sky behind what the pass drew (depth test at the far plane), into the bound framebuffer
  // and viewport. display: write tone-mapped colour (no chain after it).
  void drawSky(const glm::mat4& viewProj, const glm::vec3& eye, const SkyLook& sky, float time, bool display,
               float exposure, bool clouds);

  struct Options {
    bool ambientOcclusion = false;
    bool bloom = false;
    bool antialiasing = false;
    float exposure = 1.0f;
  };
  // Makes the displayed picture of the scene target in the window's framebuffer (0).
  // projection: the main camera's, for rebuilding positions from depth.
  void finish(const Options& options, const glm::mat4& projection, FrameStats& stats);

 private:
  struct Target {
    GLuint fbo = 0, colour = 0;
    int width = 0, height = 0;
  };
  static bool makeTarget(Target& t, int width, int height, GLenum format);
  static void freeTarget(Target& t);
  void drawQuad(GLuint program, const Target* into, FrameStats& stats);
  // The sky without clouds, from the table (made again when the look changes).
  void drawClearSky(const glm::mat4& invViewProj, const glm::vec3& eye, const SkyLook& sky, bool display,
                    float exposure);

  GLuint skyTableProgram_ = 0, skyTableTex_ = 0;
  SkyLook skyTableFor_;
  bool skyTableDisplay_ = false, skyTableReady_ = false;
  float skyTableExposure_ = 0;
  GLuint skyProgram_ = 0, aoProgram_ = 0, brightProgram_ = 0, downProgram_ = 0, compositeProgram_ = 0, fxaaProgram_ = 0;
  GLuint quadVao_ = 0, noiseTex_ = 0;
  GLuint sceneFbo_ = 0, sceneColour_ = 0, sceneDepth_ = 0;
  int width_ = 0, height_ = 0;
  Target ao_, bloom_[3], ldr_;
  bool broken_ = false;
};

}  // namespace ql::detail
