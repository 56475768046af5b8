// Meshes, camera math, the window and the windowed loop (placeholder until the renderer lands).
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/render.h"

namespace ql {
// Gives the mesh, camera, light, window and frontend classes bodies that do almost nothing, so
// programs that refer to them can link and run without drawing. Shape builders return empty
// meshes, camera queries return fixed values, and opening a window fails with a message. It
// defines some of the same members as mesh.cpp, so one program cannot link both.
Bounds Mesh::bounds() const { return {}; }
void Mesh::recalculateNormals() {}
// The shape arguments are ignored, but the pointer is not null, so callers may still set fields on
// the mesh.
std::shared_ptr<Mesh> Mesh::box(glm::vec3) { return std::make_shared<Mesh>(); }
std::shared_ptr<Mesh> Mesh::capsule(float, float, int) { return std::make_shared<Mesh>(); }
std::shared_ptr<Mesh> Mesh::sphere(float, int) { return std::make_shared<Mesh>(); }
std::shared_ptr<Mesh> Mesh::cylinder(float, float, int) { return std::make_shared<Mesh>(); }
std::shared_ptr<Mesh> Mesh::plane(float, float, float) { return std::make_shared<Mesh>(); }
std::shared_ptr<Mesh> Mesh::fromTriangles(std::string, const std::vector<glm::vec3>&, const std::vector<std::uint32_t>&) {
  return std::make_shared<Mesh>();
}
Mesh::~Mesh() = default;
Bounds MeshRenderer::worldBounds() const { return {}; }
Camera* Camera::main() { return nullptr; }
std::vector<Camera*> Camera::allCameras() { return {}; }
float Camera::aspect() const { return 16.0f / 9.0f; }
glm::mat4 Camera::viewMatrix() const { return glm::mat4(1.0f); }
glm::mat4 Camera::projectionMatrix() const { return glm::mat4(1.0f); }
glm::vec3 Camera::worldToScreenPoint(const glm::vec3&) const { return {}; }
glm::vec3 Camera::worldToViewportPoint(const glm::vec3&) const { return {}; }
Ray Camera::screenPointToRay(glm::vec2) const { return {}; }
Ray Camera::viewportPointToRay(glm::vec2) const { return {}; }
Rect Camera::pixelRect() const { return {}; }
Light* Light::main() { return nullptr; }
RenderSettings& renderSettings() {
  // One object for the whole program, built on first use, so settings written by one caller are
  // read back by later ones.
  static RenderSettings s;
  return s;
}
struct Window::Impl {};
Window::Window(Engine& engine) : engine_(&engine) {}
Window::~Window() = default;
Window* Window::current() { return nullptr; }
bool Window::open(const WindowOptions&, std::string* error) {
  // error may be null; the return value alone tells of the failure.
  if (error) *error = "not implemented";
  return false;
}
void Window::close() {}
bool Window::isOpen() const { return false; }
int Window::width() const { return 0; }
int Window::height() const { return 0; }
void Window::beginFrame() {}
void Window::render() {}
void Window::objectDestroyed(GameObject&) {}
bool Window::screenshot(const std::string&, std::string* error) {
  if (error) *error = "not implemented";
  return false;
}
Image Window::readPixels() { return {}; }
// Only stored: render() does nothing here, so no image comes of it.
void Window::requestScreenshot(ScreenshotRequest request) { screenshot_ = std::move(request); }
// The input, UI and audio systems are built even though openWindow fails.
Frontend::Frontend(Engine& engine)
    : engine_(&engine),
      input_(std::make_unique<InputSystem>(engine)),
      ui_(std::make_unique<UiSystem>(engine)),
      audio_(std::make_unique<AudioSystem>(engine)) {}
Frontend::~Frontend() = default;
bool Frontend::openWindow(const WindowOptions&, std::string* error) {
  if (error) *error = "not implemented";
  return false;
}
// A nonzero result, given at once without touching the engine.
int runWindowed(Engine&, const WindowOptions&, std::optional<ScreenshotRequest>) { return 1; }
int runWindowed(Engine&, Frontend&, const WindowOptions&, std::optional<ScreenshotRequest>) { return 1; }
}  // namespace ql
