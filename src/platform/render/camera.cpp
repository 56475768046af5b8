// Camera projection math, the main camera and light, the scene's render settings and the
// queue of GPU objects to free.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/log.h"
#include "platform/render.h"
#include "platform/render/gpu_garbage.h"
#include "platform/settings.h"

namespace ql {

// World points go through the view and projection matrices to viewport coordinates and then to
// pixels, where y is turned to grow downwards; rays take that path backwards. Cameras and the main
// light are looked up among the engine's objects on request, while point lights list themselves as
// they are enabled and disabled. Settings and shake live in function statics, each paired with a
// reset that puts back the defaults. GPU object ids are queued under one mutex, checked against a
// context generation, until they are taken in one batch.
RenderSettings& renderSettings() {
  static RenderSettings s;
  static StaticReset reset([] { s = RenderSettings(); });
  return s;
}

std::optional<RenderQuality> parseRenderQuality(const std::string& text) {
  if (text == "low") return RenderQuality::Low;
  if (text == "medium") return RenderQuality::Medium;
  if (text == "high") return RenderQuality::High;
  return std::nullopt;
}

const char* renderQualityName(RenderQuality q) {
  switch (q) {
    case RenderQuality::Low: return "low";
    case RenderQuality::Medium: return "medium";
    case RenderQuality::High: return "high";
  }
  return "medium";
}

// The setting is read again on each call. A bad value gives the default and is logged only when it
// differs from the last bad one, so repeated calls do not flood the log.
RenderQuality renderQualitySetting() {
  static std::string warned;
  const std::string text = settings().getString("render.quality", renderQualityName(kDefaultRenderQuality));
  if (const auto q = parseRenderQuality(text)) return *q;
  if (warned != text) {
    warned = text;
    log::warning("render.quality \"" + text + "\" is none of low, medium, high: using " +
                 renderQualityName(kDefaultRenderQuality));
  }
  return kDefaultRenderQuality;
}

bool antialiasingSetting() { return settings().getBool("render.antialiasing", true); }

// ---------------------------------------------------------------------------------------------
// Camera shake

namespace {
struct Shake {
  float degrees = 0, seconds = 0;
  double start = -1;
};
Shake& shakeState() {
  static Shake s;
  static StaticReset reset([] { s = Shake(); });
  return s;
}
double shakeClock() { return Engine::exists() ? Engine::current().time().time : 0.0; }
}  // namespace

void shakeCamera(float degrees, float seconds) {
  // The negated comparisons turn away NaN as well as zero and negative values.
  if (!(degrees > 0) || !(seconds > 0)) return;
  Shake& s = shakeState();
  const double now = shakeClock();
  // What is left of the running shake, fading linearly: 4 degrees over 2 seconds has 2 left after
  // 1 second, so a new shake of 1.5 degrees is ignored and one of 2 replaces it.
  const float left =
      s.start < 0 ? 0.0f : s.degrees * std::max(0.0f, 1.0f - static_cast<float>(now - s.start) / s.seconds);
  if (degrees < left) return;
  s = Shake{std::min(degrees, 10.0f), std::min(seconds, 5.0f), now};
}

glm::mat4 cameraShakeNow() {
  Shake& s = shakeState();
  if (s.start < 0) return glm::mat4(1.0f);
  const float t = static_cast<float>(shakeClock() - s.start);
  if (t < 0 || t >= s.seconds) return glm::mat4(1.0f);
  // k falls from 1 to 0 and is squared below, so halfway through only a quarter of the angle is
  // left.
  const float k = 1.0f - t / s.seconds;
  const float a = glm::radians(s.degrees) * k * k;
  // Two incommensurate wobbles, fast, so it reads as a jolt rather than a sway.
  const float pitch = a * std::sin(t * 83.0f), yaw = a * 0.7f * std::sin(t * 61.0f + 1.3f);
  return glm::rotate(glm::rotate(glm::mat4(1.0f), pitch, glm::vec3(1, 0, 0)), yaw, glm::vec3(0, 1, 0));
}

// ---------------------------------------------------------------------------------------------
// Point lights

namespace {
std::vector<PointLight*>& pointLights() {
  static std::vector<PointLight*> r;
  return r;
}
}  // namespace

const std::vector<PointLight*>& PointLight::all() { return pointLights(); }

void PointLight::onEnable() {
  // slot_ is this light's index in the list, and the largest size_t means it is not listed, so a
  // repeated enable adds no duplicate.
  if (slot_ != static_cast<std::size_t>(-1)) return;
  slot_ = pointLights().size();
  pointLights().push_back(this);
}

void PointLight::onDisable() {
  if (slot_ == static_cast<std::size_t>(-1)) return;
  auto& r = pointLights();
  // The last light fills the gap, which avoids shifting the rest but changes the order: removing A
  // from A, B, C leaves C, B with C's slot_ at 0. This light's slot_ is cleared last, since it may
  // itself be the last one and get its index written back.
  r[slot_] = r.back();
  r[slot_]->slot_ = slot_;
  r.pop_back();
  slot_ = static_cast<std::size_t>(-1);
}

void PointLight::onDestroy() { onDisable(); }

namespace {
bool cameraLive(const Camera& c) { return c.enabled() && !c.destroyed() && c.gameObject().activeInHierarchy(); }
}  // namespace

std::vector<Camera*> Camera::allCameras() {
  if (!Engine::exists()) return {};
  std::vector<Camera*> out;
  for (GameObject* o : Engine::current().allObjects())
    if (o->activeInHierarchy())
      for (Camera* c : o->getComponents<Camera>())
        if (cameraLive(*c)) out.push_back(c);
  // Lower depth comes first, and cameras of equal depth keep the engine's object order.
  std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return out;
}

Camera* Camera::main() {
  if (!Engine::exists()) return nullptr;
  // (asked every frame by many: the usual case, the first tagged object's camera, without a list)
  if (GameObject* first = Engine::current().findWithTag("MainCamera"))
    if (Camera* c = first->getComponent<Camera>(); c && cameraLive(*c)) return c;
  for (GameObject* o : Engine::current().findGameObjectsWithTag("MainCamera"))
    if (Camera* c = o->getComponent<Camera>(); c && cameraLive(*c)) return c;
  for (Camera* c : allCameras())
    if (!c->targetTexture) return c;
  return nullptr;
}

Rect Camera::pixelRect() const {
  // A camera with a target texture covers all of it and ignores viewportRect.
  if (targetTexture)
    return Rect(0, 0, static_cast<float>(std::max(1, targetTexture->width())),
                static_cast<float>(std::max(1, targetTexture->height())));
  const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  return Rect(viewportRect.x * w, viewportRect.y * h, viewportRect.width * w, viewportRect.height * h);
}

float Camera::aspect() const {
  const Rect r = pixelRect();
  return r.height > 0 ? r.width / r.height : 1.0f;
}

glm::mat4 Camera::viewMatrix() const {
  // The camera looks along +Z with +X right; eye space looks along -Z, hence the flip.
  const glm::mat4 world =
      glm::translate(glm::mat4(1.0f), transform().position()) * glm::mat4_cast(transform().rotation());
  return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(world);
}

glm::mat4 Camera::projectionMatrix() const {
  const float a = aspect();
  if (orthographic) {
    // orthographicSize is half the height: 5 at an aspect of 2 spans -10..10 across and -5..5 up.
    const float h = orthographicSize;
    return glm::ortho(-h * a, h * a, -h, h, nearClipPlane, farClipPlane);
  }
  return glm::perspective(glm::radians(fieldOfView), a, nearClipPlane, farClipPlane);
}

glm::vec3 Camera::worldToViewportPoint(const glm::vec3& world) const {
  const glm::vec4 eye = viewMatrix() * glm::vec4(world, 1.0f);
  const glm::vec4 clip = projectionMatrix() * eye;
  // A point in the plane of a perspective camera has w near 0; the floor keeps the division
  // finite.
  const float w = std::abs(clip.w) > 1e-8f ? clip.w : 1e-8f;
  const glm::vec3 ndc = glm::vec3(clip) / w;
  // z is the distance ahead of the camera in world units, not a depth buffer value, and is
  // negative for a point behind it.
  return {ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, -eye.z};
}

glm::vec3 Camera::worldToScreenPoint(const glm::vec3& world) const {
  const glm::vec3 v = worldToViewportPoint(world);
  const Rect r = pixelRect();
  return {r.x + v.x * r.width, r.y + (1.0f - v.y) * r.height, v.z};
}

Ray Camera::viewportPointToRay(glm::vec2 vp) const {
  const glm::mat4 inv = glm::inverse(projectionMatrix() * viewMatrix());
  const glm::vec2 ndc = vp * 2.0f - 1.0f;
  // The viewport point is unprojected on the near and far planes, so the ray starts on the near
  // plane rather than at the camera, and the same code serves both projections.
  glm::vec4 nearP = inv * glm::vec4(ndc, -1, 1);
  glm::vec4 farP = inv * glm::vec4(ndc, 1, 1);
  nearP /= nearP.w;
  farP /= farP.w;
  Ray r;
  r.origin = glm::vec3(nearP);
  r.direction = glm::normalize(glm::vec3(farP - nearP));
  return r;
}

Ray Camera::screenPointToRay(glm::vec2 px) const {
  const Rect r = pixelRect();
  // Undoes worldToScreenPoint: in an 800 by 600 rectangle at the origin, pixel (400, 150) becomes
  // (0.5, 0.75). The floor of 1 avoids dividing by an empty rectangle's size.
  const glm::vec2 vp((px.x - r.x) / std::max(1.0f, r.width), 1.0f - (px.y - r.y) / std::max(1.0f, r.height));
  return viewportPointToRay(vp);
}

Light* Light::main() {
  if (!Engine::exists()) return nullptr;
  for (GameObject* o : Engine::current().allObjects())
    if (o->activeInHierarchy())
      if (Light* l = o->getComponent<Light>(); l && l->enabled()) return l;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// GPU garbage

namespace detail {
namespace {
std::mutex gGarbageMutex;
GpuGarbage gGarbage;
std::uint64_t gGeneration = 0;
}  // namespace

std::uint64_t contextGeneration() {
  std::lock_guard lock(gGarbageMutex);
  return gGeneration;
}

std::uint64_t newContextGeneration() {
  std::lock_guard lock(gGarbageMutex);
  // Ids still queued belong to the previous context and mean nothing in the new one, so they are
  // dropped along with the change of generation, under the same lock.
  gGarbage = GpuGarbage();
  return ++gGeneration;
}

void freeMeshBuffers(unsigned vao, unsigned vbo, unsigned ebo, std::uint64_t context) {
  std::lock_guard lock(gGarbageMutex);
  // A new context may hand out the same numbers again, so queuing an id from an older one could
  // delete a live object.
  if (context != gGeneration) return;
  if (vao) gGarbage.vaos.push_back(vao);
  if (vbo) gGarbage.buffers.push_back(vbo);
  if (ebo) gGarbage.buffers.push_back(ebo);
}

void freeTexture(unsigned id, std::uint64_t context) {
  std::lock_guard lock(gGarbageMutex);
  if (id && context == gGeneration) gGarbage.textures.push_back(id);
}

GpuGarbage takeGpuGarbage() {
  std::lock_guard lock(gGarbageMutex);
  GpuGarbage out = std::move(gGarbage);
  // A moved-from struct is not guaranteed to be empty; assigning a fresh one keeps the same ids
  // from being handed out twice.
  gGarbage = GpuGarbage();
  return out;
}
}  // namespace detail

}  // namespace ql
