// The 3D scene and the window: procedural meshes, materials, the MeshRenderer, Camera and
// Light components, fog and ambient settings, and the SDL2 + OpenGL 3.3 window that draws the
// scene (instanced by mesh and texture, one shadow-casting directional light) with the UI tree
// above it, pumps input, takes screenshots and runs the windowed app loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/ui.h"
#include "platform/web.h"

namespace ql {

class AnimationSystem;
class Gamepads;
class AudioSystem;
class InputSystem;

// =============================================================================================
// Meshes

struct Vertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  glm::vec2 uv{0.0f};
};

struct Bounds {
  glm::vec3 min{0.0f}, max{0.0f};
  glm::vec3 center() const { return (min + max) * 0.5f; }
  glm::vec3 size() const { return max - min; }
};

// Triangles in object space. Meshes are shared (std::shared_ptr) so that every renderer of the
// same mesh falls into one instanced draw. Procedural shapes are centred on the origin.
class Mesh {
 public:
  std::string name;
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;  // three per triangle
  Bounds bounds() const;               // cached until version changes
  // Recomputes normals from the faces (flat per triangle when vertices are not shared).
  void recalculateNormals();

  static std::shared_ptr<Mesh> box(glm::vec3 size = {1, 1, 1});
  // Height is the full height including the caps (as a capsule collider's), along Y.
  static std::shared_ptr<Mesh> capsule(float radius = 0.5f, float height = 2.0f, int segments = 16);
  static std::shared_ptr<Mesh> sphere(float radius = 0.5f, int segments = 16);
  static std::shared_ptr<Mesh> cylinder(float radius = 0.5f, float height = 2.0f, int segments = 16);
  // In the XZ plane facing +Y; uvRepeat tiles a texture.
  static std::shared_ptr<Mesh> plane(float width = 10.0f, float depth = 10.0f, float uvRepeat = 1.0f);
  // Level geometry: triangle list (positions, three indices per triangle); flat normals and
  // planar UVs are generated.
  static std::shared_ptr<Mesh> fromTriangles(std::string name, const std::vector<glm::vec3>& positions,
                                             const std::vector<std::uint32_t>& indices);

  // Drawn from both sides (level geometry of unknown winding); closed shapes cull back faces.
  bool doubleSided = false;

  // Levels of detail. lodError is how far (object units) this mesh's surface strays from the
  // shape it stands for; lods are coarser versions, finest first (the curved procedural shapes
  // build them). The renderer draws the coarsest level whose error stays under one pixel
  // on screen (under two texels in the shadow map). Editing the mesh (a new version) retires
  // its levels: only lodVersion's mesh has them.
  float lodError = 0;
  std::vector<std::shared_ptr<Mesh>> lods;
  std::uint64_t lodVersion = 0;

  // Renderer-side handle (0 = not uploaded); set by the window only.
  unsigned gpuVao = 0, gpuVbo = 0, gpuEbo = 0;
  std::uint64_t gpuVersion = 0;
  std::uint64_t gpuContext = 0;  // which GL context the handles belong to
  std::uint64_t version = 1;     // bump after editing vertices or indices
  ~Mesh();

 private:
  mutable Bounds boundsCache_;
  mutable std::uint64_t boundsVersion_ = 0;
};
using MeshPtr = std::shared_ptr<Mesh>;

// =============================================================================================
// What the cameras drew

// The window numbers the frames it draws, from 1 (0: none drawn yet, as in a headless run). A
// renderer that an enabled camera drew in a frame (inside the camera's view and culling mask;
// the shadow map does not count) keeps that frame's number, so the animators of characters
// nobody saw may skip posing their bones.
std::uint64_t drawnFrame();
// Starts the next drawn frame and returns its number: the window calls it as it starts
// drawing (tests stand in for a window with it).
std::uint64_t beginDrawnFrame();
// Counts the renderers enabled so far: a change says that a list of renderers gathered from a
// hierarchy may be missing one.
std::uint64_t rendererEnableCount();
namespace detail {
void countRendererEnabled();
}

// =============================================================================================
// Components

// A surface as glTF 2.0 describes it (metal/roughness). Colours are authored as seen on screen
// (sRGB), as pictures are; the renderer lights in linear space and converts them on the way in.
// Every texture is optional: a missing one reads as white (the factor alone).
struct Material {
  Color color = Color::white();         // base colour factor
  TexturePtr texture;                   // base colour (sRGB), multiplied with color
  float metallic = 0.0f;                // 0 dielectric .. 1 metal
  float roughness = 0.8f;               // 0 mirror .. 1 matte
  TexturePtr metallicRoughnessTexture;  // G roughness, B metal (linear), times the factors
  TexturePtr normalTexture;             // tangent-space normal map (linear, +Y up in the picture's v)
  float normalScale = 1.0f;
  TexturePtr occlusionTexture;  // R ambient occlusion (linear); may be the metal-rough picture
  float occlusionStrength = 1.0f;
  Color emission = Color::black();  // emissive factor; values above 1 glow (bloom)
  TexturePtr emissiveTexture;       // sRGB, times emission
  bool unlit = false;               // no lighting or shadows (muzzle flashes, sky, markers)
};

// A material set of the build's content: textures/NAME_basecolor.png, NAME_normal.png and
// NAME_orm.png (R occlusion, G roughness, B metal) under contentPath(), loaded once per name and
// folder. The material has the three textures (the ORM picture as both metal-rough and
// occlusion texture) and factors of 1; nullptr and *error ("FILE: problem") when a picture is
// missing or unreadable. Headless too: only the pixels are read.
std::shared_ptr<const Material> materialSet(const std::string& name, std::string* error = nullptr);

// Gives the mesh's texture coordinates in world metres per repeat: every vertex is projected
// on the plane its normal faces most (boxes' faces, the ground), after scaling the mesh by
// `scale` (its object's world scale), so a texture keeps its size on a long wall and a small
// crate alike. Levels of detail follow. Returns a new mesh; the original is unchanged.
std::shared_ptr<Mesh> withWorldUvs(const Mesh& mesh, glm::vec3 scale, float metresPerRepeat);

class MeshRenderer : public Behaviour {
 public:
  MeshPtr mesh;
  Material material;
  bool castShadows = true;
  bool receiveShadows = true;
  // Drawn by a camera when the bit of its object's layer is in the camera's cullingMask.
  // World-space bounds of the mesh under the transform.
  Bounds worldBounds() const;
  // The drawn frame on which a camera last drew it (0: never); see drawnFrame().
  std::uint64_t lastDrawnFrame = 0;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  // Every enabled renderer on an active object (the window's draw list).
  static const std::vector<MeshRenderer*>& all();

 private:
  std::size_t slot_ = static_cast<std::size_t>(-1);
};

struct Ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
  glm::vec3 point(float distance) const { return origin + direction * distance; }
};

// A camera looks along its transform's +Z (forward) with +Y up.
class Camera : public Behaviour {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  bool orthographic = false;
  float orthographicSize = 5.0f;  // half the vertical extent
  Color backgroundColor = Color::rgb8(49, 77, 121);
  bool clearColor = true;                   // false: keeps what earlier cameras drew (depth is cleared)
  float depth = 0;                          // cameras draw in ascending depth
  Rect viewportRect{0, 0, 1, 1};            // normalised, origin top-left
  std::uint32_t cullingMask = 0xffffffffu;  // bit per GameObject::layer
  // Set: the camera draws into this texture (whole, at its size; made a render target) instead
  // of the screen, before the UI that may show it; viewportRect is then unused. Such a camera is
  // never the main camera by default.
  TexturePtr targetTexture;

  // The enabled camera on an object tagged "MainCamera" (else the first enabled camera).
  static Camera* main();
  static std::vector<Camera*> allCameras();

  float aspect() const;  // of its viewport on the screen (of its target texture)
  glm::mat4 viewMatrix() const;
  glm::mat4 projectionMatrix() const;
  // Screen pixels (origin top-left) and z = distance in front of the camera (negative behind).
  glm::vec3 worldToScreenPoint(const glm::vec3& world) const;
  // x, y in 0-1 of the viewport (origin bottom-left), z as above.
  glm::vec3 worldToViewportPoint(const glm::vec3& world) const;
  Ray screenPointToRay(glm::vec2 screenPixels) const;
  Ray viewportPointToRay(glm::vec2 viewport) const;  // origin bottom-left
  Rect pixelRect() const;                            // on the screen, or the whole target texture
};

// The directional light: it shines along its transform's forward.
class Light : public Behaviour {
 public:
  Color color = Color::rgb8(255, 244, 214);
  float intensity = 1.0f;
  bool shadows = true;
  float shadowStrength = 0.8f;
  float shadowDistance = 40.0f;  // shadows cover this far around the main camera
  static Light* main();          // the first enabled light
};

// A short-lived point light (muzzle flashes, explosions): it lights what lies within its range,
// falling to nothing at the edge. The renderer takes the four nearest the camera, no shadows.
class PointLight : public Behaviour {
 public:
  Color color = Color::rgb8(255, 190, 110);
  float intensity = 4.0f;
  float range = 6.0f;  // metres
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  static const std::vector<PointLight*>& all();

 private:
  std::size_t slot_ = static_cast<std::size_t>(-1);
};

// Scene-wide look. Colours are as seen (sRGB).
struct RenderSettings {
  Color ambientLight = Color(0.38f, 0.40f, 0.45f);  // without the sky: ambient light from everywhere
  bool fog = true;
  Color fogColor = Color(0.62f, 0.68f, 0.75f);  // without the sky; with it the fog takes its horizon
  float fogStartDistance = 30.0f;
  float fogEndDistance = 160.0f;
  // The procedural sky behind the screen's cameras (instead of their background colour), which
  // also gives the ambient light: its gradient, the sun (from the main light) and clouds.
  bool sky = true;
  Color skyZenith = Color::rgb8(62, 112, 186);
  Color skyHorizon = Color::rgb8(172, 196, 222);
  Color skyGround = Color::rgb8(96, 92, 84);
  float cloudCover = 0.45f;   // 0 clear .. 1 overcast
  float sunIntensity = 2.6f;  // the main light's intensity 1 as the sun's brightness
  float ambientIntensity = 0.65f;
  float exposure = 1.0f;
};
RenderSettings& renderSettings();

// A short shake of the main camera's picture (an explosion near by): up to `degrees` of turn,
// easing out over `seconds` of game time. Only the drawn view shakes: aim and the camera's
// transform are untouched. A stronger shake replaces a weaker one still running.
void shakeCamera(float degrees, float seconds);
// The turn the shake gives the view now (identity when none runs).
glm::mat4 cameraShakeNow();

// How much the renderer does per frame. Low: one shadow cascade with one filtered tap, no
// post chain (display colour written by the lit pass). Medium: two cascades with four taps, an
// HDR target with bloom and tone mapping. High: three cascades, ambient occlusion. FXAA with
// antialiasing on medium and high.
enum class RenderQuality { Low, Medium, High };
// "low" | "medium" | "high" (nullopt otherwise) and back.
std::optional<RenderQuality> parseRenderQuality(const std::string& text);
const char* renderQualityName(RenderQuality q);
// The preset a fresh install gets: the best that holds 60 frames a second in render_bench's
// stress scene on two cores of Mesa's software renderer.
constexpr RenderQuality kDefaultRenderQuality = RenderQuality::Low;
// The settings "render.quality" (an unknown value: the default, with a warning once) and
// "render.antialiasing" (default on), read by the window every frame so a change applies at once.
RenderQuality renderQualitySetting();
bool antialiasingSetting();

// =============================================================================================
// The window

struct WindowOptions {
  int width = 1280;
  int height = 720;
  std::string title = "Quillon";
  bool vsync = true;
  bool resizable = true;
  bool fullscreen = false;  // desktop fullscreen (the screen's size); F11 toggles it
  bool hidden = false;      // tests
  int msaa = 0;
  // Without a display SDL can still draw offscreen; a game nobody can see is refused unless
  // this is set (screenshot runs) or SDL_VIDEODRIVER asks for such a driver.
  bool allowOffscreen = false;
  std::string iconPng;  // the window's icon (a PNG file); empty or unreadable: none
};

// A modal error box (the desktop's own, through SDL) for a failure the player would otherwise
// not see, such as a launch from the desktop's menu that stops on a bad setting. Returns false
// when no box could be shown (no display).
bool showErrorBox(const std::string& title, const std::string& message);

struct ScreenshotRequest {
  std::string path;      // PNG
  double atSeconds = 0;  // run time (realtimeSinceStartup)
  bool quitAfter = true;
};

// Per-frame figures of the last frame.
struct FrameStats {
  double updateSeconds = 0;   // from the end of the last present to the start of drawing
  double drawSeconds = 0;     // CPU time of render() up to the swap (scene, UI, submission)
  double presentSeconds = 0;  // the swap (includes waiting for the GPU / vsync)
  int drawCalls = 0;
  int instances = 0;
  int triangles = 0;        // submitted, all passes (the shadow map for the next frame too)
  int shadowTriangles = 0;  // of which in the shadow map
  int uiCommands = 0;
  // With Window::setPassTimings(true): wall seconds of each pass including the rasterizer's work
  // on it (the renderer waits for the GPU before and after each one, so the frame is slower than
  // without); all zero otherwise.
  struct PassTimes {
    double meshes = 0;   // the camera passes' mesh batches
    double skinned = 0;  // the camera passes' skinned meshes
    double sky = 0;      // the procedural sky
    double effects = 0;  // decals, particles and trails
    double shadow = 0;   // the shadow cascades (for the next frame)
    double post = 0;     // the picture chain: occlusion, bloom, tone mapping, FXAA
    double ui = 0;       // the HUD and the overlay
  } passes;
};

class Window : public EngineSystem {
 public:
  explicit Window(Engine& engine);
  ~Window() override;
  static Window* current();

  // Creates the SDL window and the GL 3.3 core context. False and *error when it cannot (no
  // display, no GL 3.3).
  bool open(const WindowOptions& options, std::string* error = nullptr);
  void close();
  bool isOpen() const;
  int width() const;
  int height() const;
  // Desktop fullscreen at the screen's size, or back to the window it was; the UI and the 3D
  // view follow the new size. F11 toggles it.
  void setFullscreen(bool on);
  bool fullscreen() const;
  // Waits for the screen's refresh before each picture (on) or not; false when the driver
  // refuses the change.
  bool setVsync(bool on);
  // Called when the window loses (false) or regains (true) the input focus. While out of
  // focus the sound is muted in any case.
  void setFocusHandler(std::function<void(bool)> handler) { focusHandler_ = std::move(handler); }
  // Whether the window has the keyboard focus (true until a focus event says otherwise).
  bool hasFocus() const { return focused_; }
  // Captures the pointer (SDL's relative mouse mode: hidden, held in the window, every motion
  // reported as a delta, so turning never stops at the screen's edge) or frees it. While
  // captured, mouse presses and motion go to Input only, not to the UI. A lost focus frees it
  // until it is asked for again.
  void setMouseCaptured(bool on);
  bool mouseCaptured() const { return mouseCaptured_; }

  // Pumps SDL events into Input and the UI system (through the input system's device pump
  // when there is one, so they are latched in the same frame); a window close asks the engine
  // to quit.
  void beginFrame() override;
  void pumpEvents();
  // Draws the cameras' views, the UI tree and immediate items, then presents.
  void render() override;
  void objectDestroyed(GameObject& object) override;

  // Writes the last presented frame (the window's size) as PNG. False and *error on failure.
  bool screenshot(const std::string& path, std::string* error = nullptr);
  // Reads the last presented frame as RGBA, top row first.
  Image readPixels();
  // Takes a screenshot in the first frame at or after request.atSeconds of run time.
  void requestScreenshot(ScreenshotRequest request);
  bool screenshotTaken() const { return screenshotDone_; }
  bool screenshotFailed() const { return screenshotFailed_; }
  const std::string& screenshotError() const { return screenshotError_; }

  const FrameStats& frameStats() const { return stats_; }
  // Draws the touch controls' and the UI's debug overlay (ImGui windows) when on.
  void setDebugOverlay(bool on) { debugOverlay_ = on; }
  // Renderers of one mesh and texture share one instanced draw call (the default). Off, every
  // object gets a draw call of its own: the same picture, for measuring what batching saves.
  void setInstancing(bool on);
  // Meshes with levels of detail are drawn at the coarsest that looks the same (the default);
  // off, always at the finest (to compare pictures and cost).
  void setLevelsOfDetail(bool on);
  // Times every pass on its own (FrameStats::passes), waiting for the GPU around each: for
  // finding where a frame goes, not for playing.
  void setPassTimings(bool on);
  // Large soft particles (smoke, fire) drawn at half resolution and laid over the view (on by
  // default); off draws every sprite at full resolution.
  void setHalfResolutionEffects(bool on);
  // The physics debug view: colliders, contact points and the navigation mesh drawn as lines
  // over the scene (F4 switches it).
  void setPhysicsDebug(bool on);
  bool physicsDebug() const;

  struct Impl;  // the SDL and GL side (render/window.cpp)

 private:
  std::unique_ptr<Impl> impl_;
  Engine* engine_;
  FrameStats stats_;
  std::optional<ScreenshotRequest> screenshot_;
  bool screenshotDone_ = false;
  bool screenshotFailed_ = false;
  std::string screenshotError_;
  bool debugOverlay_ = false;
  std::function<void(bool)> focusHandler_;
  bool focused_ = true;
  bool mouseCaptured_ = false;
  double frameStart_ = 0;
  Window* previous_ = nullptr;
};

// The window-side systems of one engine, created and attached together. Headless: input, UI
// and a null audio backend; windowed: the same plus the window (added last, so it draws after
// every other system has run).
class Frontend {
 public:
  explicit Frontend(Engine& engine);
  ~Frontend();
  // Opens the window (and the audio device). False and *error when the window cannot open.
  bool openWindow(const WindowOptions& options, std::string* error = nullptr);
  InputSystem& input() { return *input_; }
  UiSystem& ui() { return *ui_; }
  AudioSystem& audio() { return *audio_; }
  AnimationSystem& animation() { return *animation_; }
  Window* window() { return window_.get(); }
  // The gamepads, started with the window (a headless run stays independent of any pad).
  Gamepads* gamepads() { return gamepads_.get(); }

 private:
  Engine* engine_;
  std::unique_ptr<InputSystem> input_;
  std::unique_ptr<UiSystem> ui_;
  std::unique_ptr<AudioSystem> audio_;
  std::unique_ptr<AnimationSystem> animation_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<Gamepads> gamepads_;
};

// Runs the engine in a window until it quits (window closed, engine.quit(), or after the
// screenshot when one is requested with quitAfter; a screenshot run may draw offscreen when
// there is no display). The engine should run on a RealClock.
// Returns the process exit code: 0, 1 when the window cannot open (message on stderr), 2 when
// the screenshot could not be written.
int runWindowed(Engine& engine, const WindowOptions& options,
                std::optional<ScreenshotRequest> screenshot = std::nullopt);
// The same over an existing Frontend (the app keeps its frontend to read input or audio).
int runWindowed(Engine& engine, Frontend& frontend, const WindowOptions& options,
                std::optional<ScreenshotRequest> screenshot = std::nullopt);

}  // namespace ql
