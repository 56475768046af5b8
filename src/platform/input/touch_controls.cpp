// The on-screen control set: named buttons and axes, their keyboard stand-ins, and the
// joystick, look pad and button components with their builders.
#include <algorithm>
#include <map>

#include "platform/input.h"

namespace ql {

namespace {
constexpr int kTapSource = -1000;

struct VirtualButton {
  // A release erases its entry instead of storing false, so a name held by two sources stays held
  // until both have let go.
  std::map<int, bool> sources;  // source -> held
  bool pressedSinceLatch = false;
  bool releaseNext = false;  // a tap, or a press released before it was seen
  // Written by latch() and read by the getters, so the answers stay the same between two latches.
  bool held = false, down = false, up = false;
  int registrations = 0;
};

struct ControlState {
  std::map<std::string, VirtualButton, std::less<>> buttons;
  // Axis name to value per source. An empty inner map means nobody is touching the axis, which
  // lets getAxis() fall back to the desktop input.
  std::map<std::string, std::map<int, float>, std::less<>> axes;
  std::map<std::string, float, std::less<>> pendingDeltas, frameDeltas;
  std::multimap<std::string, KeyCode, std::less<>> keys;
  std::map<std::string, std::vector<KeyCode>, std::less<>> rebound;  // the player's keys
  std::string aimButton;
  float aimMouse = 1.0f, aimGamepad = 1.0f;
  bool desktopFallback = true;
  bool mouseLook = false;
};

ControlState& controls() {
  static ControlState s;
  return s;
}
StaticReset gControlsReset([] { controls() = ControlState(); });

// Creates the entry on first use. The reference stays valid while other names are added, because
// std::map does not move its nodes.
VirtualButton& button(std::string_view name) {
  auto& b = controls().buttons;
  auto it = b.find(name);
  if (it == b.end()) it = b.emplace(std::string(name), VirtualButton{}).first;
  return it->second;
}

bool keyHeldFor(std::string_view name) {
  if (!controls().desktopFallback) return false;
  // The player's keys replace the bound ones rather than joining them: with Space bound to a name
  // and J chosen for it, Space no longer counts.
  if (auto r = controls().rebound.find(name); r != controls().rebound.end()) {
    // Only a name something bound keys to is driven, as without the rebinding.
    if (!controls().keys.count(name)) return false;
    return std::any_of(r->second.begin(), r->second.end(), [](KeyCode k) { return Input::getKey(k); });
  }
  auto [lo, hi] = controls().keys.equal_range(name);
  for (auto it = lo; it != hi; ++it)
    if (Input::getKey(it->second)) return true;
  return false;
}

bool isDesktopAxis(std::string_view name) {
  return name == "Horizontal" || name == "Vertical" || name == "Mouse X" || name == "Mouse Y";
}
}  // namespace

void TouchControls::latch() {
  ControlState& c = controls();
  // Names that only keys drive get their state here too.
  for (const auto& entry : c.keys) button(entry.first);
  for (auto& [name, b] : c.buttons) {
    // Ends last frame's tap before the sources are looked at. A tap thus runs over two latches:
    // the first sees its source and reports down, the second erases it and reports up.
    if (b.releaseNext) {
      b.releaseNext = false;
      b.sources.erase(kTapSource);
    }
    bool now = keyHeldFor(name);
    for (const auto& [src, h] : b.sources) now = now || h;
    // The !held test limits this to presses that start from a released button; letting go of a
    // button already seen as held is reported as a plain release.
    if (!now && b.pressedSinceLatch && !b.held) {
      now = true;  // pressed and let go between two frames: seen held for one frame
      b.releaseNext = true;
    }
    if (b.sources.count(kTapSource)) b.releaseNext = true;
    b.pressedSinceLatch = false;
    // Both edges compare against the previous frame's held, so held has to be overwritten after
    // them.
    b.down = now && !b.held;
    b.up = !now && b.held;
    b.held = now;
  }
  // The clear() matters because a moved-from map has unspecified contents; leftovers would be
  // counted again next frame.
  c.frameDeltas = std::move(c.pendingDeltas);
  c.pendingDeltas.clear();
}

float TouchControls::getAxis(std::string_view name) {
  const ControlState& c = controls();
  bool used = false;
  float v = 0;
  // A source resting at 0 still counts as used, so a joystick held in its centre keeps the
  // keyboard from driving the axis.
  if (auto it = c.axes.find(name); it != c.axes.end() && !it->second.empty()) {
    for (const auto& [src, value] : it->second) v += value;
    used = true;
  }
  if (auto it = c.frameDeltas.find(name); it != c.frameDeltas.end() && it->second != 0) {
    v += it->second;
    used = true;
  }
  // Several sources can add up past full deflection, 0.8 + 0.7 = 1.5, and are cut to 1. Mouse axes
  // carry movement per frame rather than a deflection, so they stay unclamped.
  if (used) return (name == "Mouse X" || name == "Mouse Y") ? v : std::clamp(v, -1.0f, 1.0f);
  if (c.desktopFallback && isDesktopAxis(name)) {
    if (name == "Mouse X" || name == "Mouse Y") {
      // Without mouse look, the mouse turns the view only while button 1 is down.
      if (!c.mouseLook && !Input::getMouseButton(1)) return 0;
      return Input::getAxisRaw(name) * lookScale(false);
    }
    return Input::getAxisRaw(name);
  }
  return 0;
}

bool TouchControls::getButton(std::string_view name) {
  auto& b = controls().buttons;
  auto it = b.find(name);
  return it != b.end() && it->second.held;
}
bool TouchControls::getButtonDown(std::string_view name) {
  auto& b = controls().buttons;
  auto it = b.find(name);
  return it != b.end() && it->second.down;
}
bool TouchControls::getButtonUp(std::string_view name) {
  auto& b = controls().buttons;
  auto it = b.find(name);
  return it != b.end() && it->second.up;
}
bool TouchControls::buttonExists(std::string_view name) {
  const ControlState& c = controls();
  // A button on screen makes the name exist even with the fallback off; keys alone count only
  // while it is on.
  if (auto it = c.buttons.find(name); it != c.buttons.end() && it->second.registrations > 0) return true;
  return c.desktopFallback && c.keys.count(name) > 0;
}

void TouchControls::bindKey(std::string_view name, KeyCode key) { controls().keys.emplace(std::string(name), key); }
void TouchControls::unbindKey(std::string_view name, KeyCode key) {
  auto& keys = controls().keys;
  auto [lo, hi] = keys.equal_range(name);
  for (auto it = lo; it != hi; ++it) {
    if (it->second == key) {
      keys.erase(it);
      // Removes one binding per call, so a key bound twice needs two calls. Returning at once also
      // avoids stepping an iterator that erase() has invalidated.
      return;
    }
  }
}
void TouchControls::clearKeyBindings() { controls().keys.clear(); }
bool TouchControls::hasKeyBindings() { return !controls().keys.empty(); }
void TouchControls::rebindButton(std::string_view button, std::vector<KeyCode> keys) {
  auto& r = controls().rebound;
  // An empty list drops the player's choice, and the keys from bindKey() apply again.
  if (keys.empty()) {
    if (auto it = r.find(button); it != r.end()) r.erase(it);
    return;
  }
  r[std::string(button)] = std::move(keys);
}
void TouchControls::setAimSlowdown(std::string button, float mouseFactor, float gamepadFactor) {
  ControlState& c = controls();
  c.aimButton = std::move(button);
  c.aimMouse = mouseFactor;
  c.aimGamepad = gamepadFactor;
}
float TouchControls::lookScale(bool gamepad) {
  const ControlState& c = controls();
  // Uses the latched state of the aim button, so the scale holds for the whole frame.
  if (c.aimButton.empty() || !getButton(c.aimButton)) return 1.0f;
  return gamepad ? c.aimGamepad : c.aimMouse;
}
void TouchControls::setDesktopFallback(bool on) { controls().desktopFallback = on; }
bool TouchControls::desktopFallback() { return controls().desktopFallback; }
void TouchControls::setMouseLook(bool on) { controls().mouseLook = on; }

void TouchControls::setButtonHeld(std::string_view name, bool held, int source) {
  VirtualButton& b = button(name);
  if (held) {
    b.sources[source] = true;
    b.pressedSinceLatch = true;
  } else {
    b.sources.erase(source);
  }
}

void TouchControls::tapButton(std::string_view name) {
  VirtualButton& b = button(name);
  b.sources[kTapSource] = true;
  b.pressedSinceLatch = true;
}

void TouchControls::setAxis(std::string_view name, float value, int source) {
  auto& a = controls().axes;
  auto it = a.find(name);
  if (it == a.end()) it = a.emplace(std::string(name), std::map<int, float>{}).first;
  it->second[source] = value;
}

void TouchControls::releaseAxis(std::string_view name, int source) {
  auto& a = controls().axes;
  if (auto it = a.find(name); it != a.end()) it->second.erase(source);
}

void TouchControls::addAxisDelta(std::string_view name, float delta) {
  auto& d = controls().pendingDeltas;
  auto it = d.find(name);
  if (it == d.end()) it = d.emplace(std::string(name), 0.0f).first;
  it->second += delta;
}

void TouchControls::registerButton(std::string_view name) { ++button(name).registrations; }
void TouchControls::unregisterButton(std::string_view name) {
  VirtualButton& b = button(name);
  // Stops at 0, so an extra unregister cannot cancel a later registration.
  b.registrations = std::max(0, b.registrations - 1);
}

void TouchControls::reset() { controls() = ControlState(); }

// ---------------------------------------------------------------------------------------------
// Components

namespace {
// A source id per component instance, so two joysticks driving one axis add up.
int sourceOf(const void* p) { return static_cast<int>(reinterpret_cast<std::uintptr_t>(p) & 0x7fffffff); }

float pixelsPerUnit(const Behaviour& b) {
  if (auto* rt = b.gameObject().getComponent<RectTransform>())
    if (Canvas* c = rt->canvas()) return c->scaleFactor();
  return 1.0f;
}
}  // namespace

void OnScreenJoystick::apply(glm::vec2 screenPos) {
  // Radius in screen pixels, at least 1 so the division below is defined. With radius 80 and a
  // canvas scale of 2, r is 160 and a finger 80 pixels to the right gives x = 0.5.
  const float r = std::max(1.0f, radius * pixelsPerUnit(*this));
  glm::vec2 d = (screenPos - center_) / r;
  d.y = -d.y;  // screen y grows downwards
  const float len = glm::length(d);
  // A finger beyond the rim keeps its direction at length 1.
  if (len > 1.0f) d /= len;
  value_ = glm::length(d) < deadZone ? glm::vec2(0.0f) : d;
  TouchControls::setAxis(horizontalAxis, value_.x, sourceOf(this));
  TouchControls::setAxis(verticalAxis, value_.y, sourceOf(this));
  if (Transform* knob = transform().find("Knob"))
    if (auto* rt = knob->gameObject().getComponent<RectTransform>())
      rt->anchoredPosition = glm::vec2(value_.x, value_.y) * radius;
}

void OnScreenJoystick::onPointerDown(const PointerEvent& e) {
  if (auto* rt = gameObject().getComponent<RectTransform>()) {
    // The centre is the middle of the control, not the touch point, so a press near the rim
    // deflects the stick at once.
    center_ = rt->screenRect().center();
  } else {
    center_ = e.position;
  }
  apply(e.position);
}

void OnScreenJoystick::onDrag(const PointerEvent& e) { apply(e.position); }

// Lifting the finger needs the same cleanup as being disabled: release both axes and recentre the
// knob.
void OnScreenJoystick::onPointerUp(const PointerEvent&, bool) { onDisable(); }

void OnScreenJoystick::onDisable() {
  value_ = {0, 0};
  TouchControls::releaseAxis(horizontalAxis, sourceOf(this));
  TouchControls::releaseAxis(verticalAxis, sourceOf(this));
  if (Transform* knob = transform().find("Knob"))
    if (auto* rt = knob->gameObject().getComponent<RectTransform>()) rt->anchoredPosition = {0, 0};
}

void OnScreenLookPad::onPointerDown(const PointerEvent&) {}

void OnScreenLookPad::onDrag(const PointerEvent& e) {
  // Deltas add up, so several drag events within one frame all count. Vertical is negated because
  // screen y grows downwards.
  TouchControls::addAxisDelta(horizontalAxis, e.delta.x * sensitivity);
  TouchControls::addAxisDelta(verticalAxis, -e.delta.y * sensitivity);
}

void OnScreenLookPad::onPointerUp(const PointerEvent&, bool) {}

void OnScreenButton::onEnable() {
  // Gives up the previous name first, so calling this again after buttonName changed leaves the
  // registration counts balanced.
  if (!registered_.empty()) TouchControls::unregisterButton(registered_);
  registered_ = buttonName;
  if (!registered_.empty()) TouchControls::registerButton(registered_);
}

void OnScreenButton::onDisable() {
  // A button disabled under a finger may get no pointer-up, so the hold is dropped here. It needs
  // registered_, which is cleared below.
  if (held_) TouchControls::setButtonHeld(registered_, false, sourceOf(this));
  held_ = false;
  if (!registered_.empty()) TouchControls::unregisterButton(registered_);
  registered_.clear();
}

void OnScreenButton::onPointerDown(const PointerEvent&) {
  if (registered_ != buttonName) onEnable();
  held_ = true;
  TouchControls::setButtonHeld(buttonName, true, sourceOf(this));
}

void OnScreenButton::onPointerUp(const PointerEvent&, bool) {
  held_ = false;
  TouchControls::setButtonHeld(buttonName, false, sourceOf(this));
}

// ---------------------------------------------------------------------------------------------
// Builders

namespace ui {

namespace {
RectTransform& rectOf(GameObject& o) {
  if (auto* rt = o.getComponent<RectTransform>()) return *rt;
  return o.addComponent<RectTransform>();
}
}  // namespace

GameObject& createJoystick(GameObject& parent, std::string name, glm::vec2 anchor, glm::vec2 position, float radius) {
  GameObject& o = parent.createChild(std::move(name));
  rectOf(o).setAnchor(anchor, position, {radius * 2, radius * 2});
  o.addComponent<UiImage>().color = Color(1, 1, 1, 0.18f);
  OnScreenJoystick& j = o.addComponent<OnScreenJoystick>();
  j.radius = radius;
  // The joystick finds this child by the name "Knob"; under another name the stick would still
  // work but the knob would not move.
  GameObject& knob = o.createChild("Knob");
  rectOf(knob).setAnchor({0.5f, 0.5f}, {0, 0}, {radius, radius});
  UiImage& k = knob.addComponent<UiImage>();
  k.color = Color(1, 1, 1, 0.45f);
  // Keeps the knob from catching the touches meant for the joystick beneath it.
  k.raycastTarget = false;
  return o;
}

GameObject& createLookPad(GameObject& parent, std::string name, glm::vec2 anchorMin, glm::vec2 anchorMax) {
  GameObject& o = parent.createChild(std::move(name));
  RectTransform& rt = rectOf(o);
  rt.anchorMin = anchorMin;
  rt.anchorMax = anchorMax;
  // With no extra size and no offset, the pad covers exactly the area between its two anchors.
  rt.sizeDelta = {0, 0};
  rt.anchoredPosition = {0, 0};
  o.addComponent<UiImage>().color = Color(1, 1, 1, 0.0f);  // invisible, but it takes touches
  o.addComponent<OnScreenLookPad>();
  return o;
}

GameObject& createTouchButton(GameObject& parent, std::string name, std::string buttonName, std::string label,
                              glm::vec2 anchor, glm::vec2 position, float size) {
  GameObject& o = parent.createChild(std::move(name));
  rectOf(o).setAnchor(anchor, position, {size, size});
  o.addComponent<UiImage>().color = Color(1, 1, 1, 0.25f);
  OnScreenButton& b = o.addComponent<OnScreenButton>();
  b.buttonName = std::move(buttonName);
  if (o.activeInHierarchy()) b.onEnable();  // the name is known only now
  GameObject& t = o.createChild("Text");
  rectOf(t).stretch();
  Text& text = t.addComponent<Text>();
  text.text = std::move(label);
  // The label grows with the button but not below 12: size 100 gives 22, size 40 would give 8 and
  // gets 12.
  text.fontSize = std::max(12, static_cast<int>(size * 0.22f));
  text.alignment = TextAnchor::MiddleCenter;
  return o;
}

}  // namespace ui
}  // namespace ql
