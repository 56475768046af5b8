// Keyboard, mouse and touch state: key names, fed device events and the per-frame latch.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/input.h"

namespace ql {

// ---------------------------------------------------------------------------------------------
// Key names

namespace {
constexpr int kKeyCount = static_cast<int>(KeyCode::Count);

// Built once, by the lambda, on the first call. The views point at string literals, so a name
// returned from here stays valid for the whole run. A key absent from the lists below keeps an
// empty name.
const std::array<std::string_view, kKeyCount>& keyNames() {
  static const std::array<std::string_view, kKeyCount> kNames = [] {
    std::array<std::string_view, kKeyCount> n{};
    n[0] = "None";
    static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                           "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    // Relies on A to Z being consecutive in KeyCode: i = 2 writes "C" at A + 2. The digits below
    // need the same of Alpha0 to Alpha9.
    for (int i = 0; i < 26; ++i) n[static_cast<int>(KeyCode::A) + i] = kLetters[i];
    static const char* const kDigits[] = {"Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4",
                                          "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9"};
    for (int i = 0; i < 10; ++i) n[static_cast<int>(KeyCode::Alpha0) + i] = kDigits[i];
    const std::pair<KeyCode, const char*> rest[] = {
        {KeyCode::Space, "Space"},
        {KeyCode::Return, "Return"},
        {KeyCode::Escape, "Escape"},
        {KeyCode::Tab, "Tab"},
        {KeyCode::Backspace, "Backspace"},
        {KeyCode::Delete, "Delete"},
        {KeyCode::Insert, "Insert"},
        {KeyCode::Home, "Home"},
        {KeyCode::End, "End"},
        {KeyCode::PageUp, "PageUp"},
        {KeyCode::PageDown, "PageDown"},
        {KeyCode::LeftShift, "LeftShift"},
        {KeyCode::RightShift, "RightShift"},
        {KeyCode::LeftControl, "LeftControl"},
        {KeyCode::RightControl, "RightControl"},
        {KeyCode::LeftAlt, "LeftAlt"},
        {KeyCode::RightAlt, "RightAlt"},
        {KeyCode::UpArrow, "UpArrow"},
        {KeyCode::DownArrow, "DownArrow"},
        {KeyCode::LeftArrow, "LeftArrow"},
        {KeyCode::RightArrow, "RightArrow"},
        {KeyCode::F1, "F1"},
        {KeyCode::F2, "F2"},
        {KeyCode::F3, "F3"},
        {KeyCode::F4, "F4"},
        {KeyCode::F5, "F5"},
        {KeyCode::F6, "F6"},
        {KeyCode::F7, "F7"},
        {KeyCode::F8, "F8"},
        {KeyCode::F9, "F9"},
        {KeyCode::F10, "F10"},
        {KeyCode::F11, "F11"},
        {KeyCode::F12, "F12"},
        {KeyCode::Minus, "Minus"},
        {KeyCode::Equals, "Equals"},
        {KeyCode::Comma, "Comma"},
        {KeyCode::Period, "Period"},
        {KeyCode::Slash, "Slash"},
        {KeyCode::Semicolon, "Semicolon"},
        {KeyCode::Quote, "Quote"},
        {KeyCode::LeftBracket, "LeftBracket"},
        {KeyCode::RightBracket, "RightBracket"},
        {KeyCode::Backslash, "Backslash"},
        {KeyCode::BackQuote, "BackQuote"},
        {KeyCode::Mouse0, "Mouse0"},
        {KeyCode::Mouse1, "Mouse1"},
        {KeyCode::Mouse2, "Mouse2"},
    };
    for (const auto& [k, name] : rest) n[static_cast<int>(k)] = name;
    return n;
  }();
  return kNames;
}

// The size check comes first so that b[i] stays in range. The casts matter because std::tolower is
// undefined for negative char values.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Folds None, negative values and anything from Count up into slot 0. Callers can thus index the
// key arrays without a further check, or test the result as "is this a real key".
int index(KeyCode k) {
  const int i = static_cast<int>(k);
  return (i > 0 && i < kKeyCount) ? i : 0;
}
}  // namespace

// An out-of-range key reads slot 0 and is named "None".
std::string_view keyName(KeyCode key) { return keyNames()[static_cast<std::size_t>(index(key))]; }

// Tries the table, then the aliases, then a single digit, all without regard to case. The scan
// starts at 1, so "None" does not name a key and gives nullopt.
std::optional<KeyCode> keyFromName(std::string_view name) {
  const auto& names = keyNames();
  for (int i = 1; i < kKeyCount; ++i)
    if (equalsIgnoreCase(names[static_cast<std::size_t>(i)], name)) return static_cast<KeyCode>(i);
  // Common aliases of scripts and settings.
  static const std::pair<const char*, KeyCode> kAliases[] = {
      {"Enter", KeyCode::Return},     {"Esc", KeyCode::Escape},     {"Shift", KeyCode::LeftShift},
      {"Ctrl", KeyCode::LeftControl}, {"Alt", KeyCode::LeftAlt},    {"Up", KeyCode::UpArrow},
      {"Down", KeyCode::DownArrow},   {"Left", KeyCode::LeftArrow}, {"Right", KeyCode::RightArrow},
  };
  for (const auto& [alias, k] : kAliases)
    if (equalsIgnoreCase(alias, name)) return k;
  // "7" becomes Alpha0 + 7, which is Alpha7. A longer number such as "10" is not a key.
  if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0])))
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (name[0] - '0'));
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// State

namespace {
// The key is a slot number that feedKey has already checked, from 1 to kKeyCount - 1. Input::latch
// indexes its arrays with it unchecked.
struct KeyEvent {
  int key;
  bool down;
};
struct TouchEvent {
  int finger;
  Touch::Phase phase;
  glm::vec2 position;
};

struct AxisEase {
  float value = 0;
};

// The feed functions fill the pending members at any time. Input::latch then turns them into the
// values that stay fixed for a frame: held, down, up, the frame deltas and touches. The mouse
// position and the overrides skip this and change at once.
struct InputState {
  std::array<bool, kKeyCount> held{}, down{}, up{};
  // pending collects key events since the last latch; deferred carries releases that the last
  // latch put off.
  std::vector<KeyEvent> pending, deferred;
  glm::vec2 mouse{0.0f}, pendingDelta{0.0f}, frameDelta{0.0f};
  float pendingScroll = 0.0f, frameScroll = 0.0f;
  std::vector<TouchEvent> pendingTouches;
  std::vector<Touch> touches;
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, float, std::less<>> overrides;
  AxisEase horizontal, vertical;

  // Forgets queued events and axis overrides as well. Held keys vanish without an up flag, so
  // getKeyUp does not report them.
  void clear() { *this = InputState(); }
};

InputState& state() {
  static InputState s;
  return s;
}

// The player's options: kept apart from the device state, which a focus loss forgets.
struct InputOptions {
  float mouseSensitivity = 1.0f;
  bool invertY = false;
  // Each direction has a list of keys, and one held key of the list is enough to drive it.
  std::vector<KeyCode> left{KeyCode::A, KeyCode::LeftArrow}, right{KeyCode::D, KeyCode::RightArrow};
  std::vector<KeyCode> down{KeyCode::S, KeyCode::DownArrow}, up{KeyCode::W, KeyCode::UpArrow};
};
InputOptions& options() {
  static InputOptions o;
  return o;
}
// Restores the options too, unlike Input::reset, which leaves them alone.
StaticReset gInputReset([] {
  state().clear();
  options() = InputOptions();
});

// Other buttons become None, which feedKey drops and the getKey family reports as false.
KeyCode mouseKey(int button) {
  switch (button) {
    case 0: return KeyCode::Mouse0;
    case 1: return KeyCode::Mouse1;
    case 2: return KeyCode::Mouse2;
    default: return KeyCode::None;
  }
}

bool anyHeld(const std::vector<KeyCode>& keys) {
  const InputState& s = state();
  return std::any_of(keys.begin(), keys.end(), [&](KeyCode k) { return s.held[static_cast<std::size_t>(index(k))]; });
}

// Two keys of one side still count as 1, and opposite sides cancel: A and D held together give 1 -
// 1 = 0.
float rawKeyAxis(const std::vector<KeyCode>& negative, const std::vector<KeyCode>& positive) {
  return (anyHeld(positive) ? 1.0f : 0.0f) - (anyHeld(negative) ? 1.0f : 0.0f);
}

float rawHorizontal() { return rawKeyAxis(options().left, options().right); }
float rawVertical() { return rawKeyAxis(options().down, options().up); }

// A frame delta of 20 at sensitivity 1 gives 2. No time step is applied, since the delta is
// already the movement of one frame.
float mouseAxisX() { return state().frameDelta.x * 0.1f * options().mouseSensitivity; }
float mouseAxisY() {
  // The sign is flipped by default and flipped back by invertY: a delta of 20 gives -2, or 2 when
  // inverted.
  return -state().frameDelta.y * 0.1f * options().mouseSensitivity * (options().invertY ? -1.0f : 1.0f);
}

// Moves the value toward the target at 3 units per second. With dt = 0.1, a press runs 0.3, 0.6,
// 0.9, 1.0; min and max stop the last step from overshooting.
void ease(AxisEase& a, float target, double dt) {
  constexpr float kSpeed = 3.0f;
  // At 0.6 with a target of -1, the value drops to 0 and reaches -0.3 in the same call when dt is
  // 0.1. A target of 0 does not snap, so a released key eases out.
  if (target != 0 && a.value != 0 && (target > 0) != (a.value > 0)) a.value = 0;  // snap on reversal
  const float step = kSpeed * static_cast<float>(dt);
  if (a.value < target) {
    a.value = std::min(target, a.value + step);
  } else if (a.value > target) {
    a.value = std::max(target, a.value - step);
  }
}

enum class AxisId { Horizontal, Vertical, MouseX, MouseY, Unknown };
// Axis names must match exactly, including case, unlike key names.
AxisId axisId(std::string_view name) {
  if (name == "Horizontal") return AxisId::Horizontal;
  if (name == "Vertical") return AxisId::Vertical;
  if (name == "Mouse X") return AxisId::MouseX;
  if (name == "Mouse Y") return AxisId::MouseY;
  return AxisId::Unknown;
}

KeyCode parseKeyOrThrow(std::string_view name) {
  auto k = keyFromName(name);
  if (!k) throw std::invalid_argument("unknown key name '" + std::string(name) + "'");
  return *k;
}
}  // namespace

// Turns everything fed since the last call into one frame's state. The down and up flags last
// until the next call, so a second call within a frame would wipe them before they were read.
void Input::latch(double dt) {
  InputState& s = state();
  s.down.fill(false);
  s.up.fill(false);
  // Put-off releases go in front of the new events, so a key tapped last frame goes up before a
  // new press of it is handled. Moving into a local list also lets the loop refill deferred while
  // it walks the events.
  std::vector<KeyEvent> events = std::move(s.deferred);
  s.deferred.clear();
  events.insert(events.end(), s.pending.begin(), s.pending.end());
  s.pending.clear();
  std::array<bool, kKeyCount> wentDown{};
  for (const KeyEvent& e : events) {
    const auto k = static_cast<std::size_t>(e.key);
    if (e.down) {
      // A repeated down event for a held key is ignored, so getKeyDown fires once per press.
      if (!s.held[k]) {
        s.held[k] = true;
        s.down[k] = true;
        wentDown[k] = true;
      }
    } else if (s.held[k]) {
      // Releasing at once would leave held false at the end of the frame, and getKey and the key
      // axes would miss the tap. Instead this frame shows down and held, and the next one shows
      // up.
      if (wentDown[k]) {
        s.deferred.push_back(e);  // a tap inside one frame: released in the next
      } else {
        s.held[k] = false;
        s.up[k] = true;
      }
    }
  }
  // Motion adds up between latches, so two moves of 3 and 4 give a frame delta of 7. Zeroing the
  // sum keeps it from counting again next frame.
  s.frameDelta = s.pendingDelta;
  s.pendingDelta = {0, 0};
  s.frameScroll = s.pendingScroll;
  s.pendingScroll = 0.0f;

  // Touches: ended ones leave, the rest become stationary unless an event moves them.
  std::erase_if(s.touches,
                [](const Touch& t) { return t.phase == Touch::Phase::Ended || t.phase == Touch::Phase::Canceled; });
  // Runs after the removal above. An ended touch was therefore visible for one whole frame in its
  // final phase.
  for (Touch& t : s.touches) {
    t.phase = Touch::Phase::Stationary;
    t.deltaPosition = {0, 0};
  }
  for (const TouchEvent& e : s.pendingTouches) {
    auto it = std::find_if(s.touches.begin(), s.touches.end(), [&](const Touch& t) { return t.fingerId == e.finger; });
    if (it == s.touches.end()) {
      // A move or end for a finger that is not tracked is dropped, for example after a reset in
      // the middle of a touch.
      if (e.phase != Touch::Phase::Began) continue;
      s.touches.push_back(Touch{e.finger, e.position, {0, 0}, Touch::Phase::Began});
      continue;
    }
    // Several events in a frame add up: from x = 10 to 14 and then 20, the delta is 4 + 6 = 10.
    it->deltaPosition += e.position - it->position;
    it->position = e.position;
    // A touch that begins and moves in the same frame keeps Began, so its start is not hidden.
    // Only an end or a cancel replaces it.
    if (it->phase != Touch::Phase::Began || e.phase == Touch::Phase::Ended || e.phase == Touch::Phase::Canceled)
      it->phase = e.phase;
  }
  s.pendingTouches.clear();

  // Must follow the key loop, because the targets are read from held.
  ease(s.horizontal, rawHorizontal(), dt);
  ease(s.vertical, rawVertical(), dt);
}

// Slot 0 short-circuits to false, so None never counts as pressed.
bool Input::getKey(KeyCode key) { return index(key) && state().held[static_cast<std::size_t>(index(key))]; }
bool Input::getKeyDown(KeyCode key) { return index(key) && state().down[static_cast<std::size_t>(index(key))]; }
bool Input::getKeyUp(KeyCode key) { return index(key) && state().up[static_cast<std::size_t>(index(key))]; }
// The name overloads accept what keyFromName does, such as "esc", and throw std::invalid_argument
// for an unknown name.
bool Input::getKey(std::string_view name) { return getKey(parseKeyOrThrow(name)); }
bool Input::getKeyDown(std::string_view name) { return getKeyDown(parseKeyOrThrow(name)); }
bool Input::getKeyUp(std::string_view name) { return getKeyUp(parseKeyOrThrow(name)); }
// Mouse buttons count too, as they share the key array.
bool Input::anyKey() {
  const auto& h = state().held;
  return std::any_of(h.begin(), h.end(), [](bool b) { return b; });
}
bool Input::anyKeyDown() {
  const auto& d = state().down;
  return std::any_of(d.begin(), d.end(), [](bool b) { return b; });
}

float Input::getAxis(std::string_view name) {
  const InputState& s = state();
  // An override wins before the name is checked, so it can also supply an axis outside the four
  // built-in ones. It is returned as set, without easing, sensitivity or inversion.
  if (auto it = s.overrides.find(name); it != s.overrides.end()) return it->second;
  switch (axisId(name)) {
    case AxisId::Horizontal: return s.horizontal.value;
    case AxisId::Vertical: return s.vertical.value;
    case AxisId::MouseX: return mouseAxisX();
    case AxisId::MouseY: return mouseAxisY();
    case AxisId::Unknown: break;
  }
  throw std::invalid_argument("unknown input axis '" + std::string(name) + "'");
}

// The key axes come straight from held as -1, 0 or 1, skipping the easing of getAxis. The mouse
// axes are the same in both.
float Input::getAxisRaw(std::string_view name) {
  const InputState& s = state();
  if (auto it = s.overrides.find(name); it != s.overrides.end()) return it->second;
  switch (axisId(name)) {
    case AxisId::Horizontal: return rawHorizontal();
    case AxisId::Vertical: return rawVertical();
    case AxisId::MouseX: return mouseAxisX();
    case AxisId::MouseY: return mouseAxisY();
    case AxisId::Unknown: break;
  }
  throw std::invalid_argument("unknown input axis '" + std::string(name) + "'");
}

bool Input::getMouseButton(int button) { return getKey(mouseKey(button)); }
bool Input::getMouseButtonDown(int button) { return getKeyDown(mouseKey(button)); }
bool Input::getMouseButtonUp(int button) { return getKeyUp(mouseKey(button)); }
// The last position fed, not a latched one: it can change between latches, while mouseDelta
// cannot.
glm::vec2 Input::mousePosition() { return state().mouse; }
glm::vec2 Input::mouseDelta() { return state().frameDelta; }
float Input::mouseScrollDelta() { return state().frameScroll; }
void Input::feedMouseWheel(float notches) { state().pendingScroll += notches; }

int Input::touchCount() { return static_cast<int>(state().touches.size()); }
// Returns a copy, which later latches do not update. Indexes can shift when an ended touch leaves,
// so follow a finger by fingerId.
Touch Input::getTouch(int i) {
  const auto& t = state().touches;
  if (i < 0 || i >= static_cast<int>(t.size())) throw std::out_of_range("touch index out of range");
  return t[static_cast<std::size_t>(i)];
}
bool Input::touchSupported() { return true; }

// Only queues the event; the getters see it after the next latch. Dropping None here is what lets
// the latch index without a check.
void Input::feedKey(KeyCode key, bool down) {
  if (index(key)) state().pending.push_back({index(key), down});
}
void Input::feedMouseMotion(glm::vec2 position, glm::vec2 delta) {
  state().mouse = position;
  state().pendingDelta += delta;
}
// Buttons join the key queue, so their order relative to key events is kept.
void Input::feedMouseButton(int button, bool down) { feedKey(mouseKey(button), down); }
void Input::feedTouch(int fingerId, Touch::Phase phase, glm::vec2 position) {
  state().pendingTouches.push_back({fingerId, phase, position});
}
// Takes effect at once, without a latch. Passing nullopt gives the axis back to the devices, and
// does nothing if no override was set.
void Input::setAxisOverride(std::string_view name, std::optional<float> value) {
  auto& o = state().overrides;
  if (value) {
    o[std::string(name)] = *value;
  } else if (auto it = o.find(name); it != o.end()) {
    o.erase(it);
  }
}
// Clears device state and overrides but keeps sensitivity, inversion and axis keys.
void Input::reset() { state().clear(); }

void Input::setMouseSensitivity(float factor) { options().mouseSensitivity = factor; }
float Input::mouseSensitivity() { return options().mouseSensitivity; }
void Input::setInvertY(bool on) { options().invertY = on; }
bool Input::invertY() { return options().invertY; }
// Replaces both lists. An empty list leaves that direction without keys. The mouse axes have no
// keys and throw.
void Input::setAxisKeys(std::string_view axis, std::vector<KeyCode> negative, std::vector<KeyCode> positive) {
  InputOptions& o = options();
  if (axis == "Horizontal") {
    o.left = std::move(negative);
    o.right = std::move(positive);
  } else if (axis == "Vertical") {
    o.down = std::move(negative);
    o.up = std::move(positive);
  } else {
    throw std::invalid_argument("no keys drive input axis '" + std::string(axis) + "'");
  }
}

}  // namespace ql
