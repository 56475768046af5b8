// Input: keys, axes, mouse and touches (Input), the on-screen control set with named axes and
// buttons (TouchControls and its joystick, look pad and button components), scripted input
// from a timed file (InputScript), and the system that latches it all once per frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/ui.h"

namespace ql {

// =============================================================================================
// Key codes

enum class KeyCode : int {
  None = 0,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Alpha0,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  Space,
  Return,
  Escape,
  Tab,
  Backspace,
  Delete,
  Insert,
  Home,
  End,
  PageUp,
  PageDown,
  LeftShift,
  RightShift,
  LeftControl,
  RightControl,
  LeftAlt,
  RightAlt,
  UpArrow,
  DownArrow,
  LeftArrow,
  RightArrow,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Minus,
  Equals,
  Comma,
  Period,
  Slash,
  Semicolon,
  Quote,
  LeftBracket,
  RightBracket,
  Backslash,
  BackQuote,
  Mouse0,
  Mouse1,
  Mouse2,  // left, right, middle mouse buttons, also as keys
  Count
};

// The key's name as written in scripts and settings ("Space", "LeftShift", "A", "Alpha1",
// "Mouse0"); case-insensitive parse; nullopt for an unknown name.
std::string_view keyName(KeyCode key);
std::optional<KeyCode> keyFromName(std::string_view name);

// =============================================================================================
// Input queries (the state latched at the start of the frame)

struct Touch {
  enum class Phase { Began, Moved, Stationary, Ended, Canceled };
  int fingerId = 0;
  glm::vec2 position{0.0f};       // screen pixels, origin top-left
  glm::vec2 deltaPosition{0.0f};  // since the last frame
  Phase phase = Phase::Began;
};

class Input {
 public:
  // Held now / went down this frame / went up this frame.
  static bool getKey(KeyCode key);
  static bool getKeyDown(KeyCode key);
  static bool getKeyUp(KeyCode key);
  // By name (keyFromName); an unknown name throws std::invalid_argument.
  static bool getKey(std::string_view name);
  static bool getKeyDown(std::string_view name);
  static bool getKeyUp(std::string_view name);
  static bool anyKey();
  static bool anyKeyDown();

  // Axes "Horizontal" (A/D, arrows), "Vertical" (S/W, arrows), "Mouse X", "Mouse Y" (mouse
  // motion this frame, 0.1 per pixel, y up). getAxis eases keyboard axes towards their target
  // (3 units a second, snapping through 0 on reversal); getAxisRaw gives -1, 0 or 1 for keys.
  // A scripted axis value replaces the device value of that axis while set. Unknown axis
  // names throw std::invalid_argument.
  static float getAxis(std::string_view name);
  static float getAxisRaw(std::string_view name);

  // Mouse buttons 0 left, 1 right, 2 middle.
  static bool getMouseButton(int button);
  static bool getMouseButtonDown(int button);
  static bool getMouseButtonUp(int button);
  static glm::vec2 mousePosition();  // screen pixels, origin top-left
  static glm::vec2 mouseDelta();     // pixels moved this frame (y down)
  static float mouseScrollDelta();   // wheel notches turned this frame (positive: away from the player)

  static int touchCount();
  static Touch getTouch(int index);  // throws std::out_of_range
  static bool touchSupported();

  // ---- device side: the window and scripted input feed events; they take effect at the next
  // InputSystem::beginFrame. A press and release in the same frame still reads as pressed
  // this frame (and released the next).
  static void feedKey(KeyCode key, bool down);
  static void feedMouseMotion(glm::vec2 position, glm::vec2 delta);
  static void feedMouseButton(int button, bool down);
  static void feedMouseWheel(float notches);
  static void feedTouch(int fingerId, Touch::Phase phase, glm::vec2 position);
  // Scripted axis override (nullopt clears it).
  static void setAxisOverride(std::string_view name, std::optional<float> value);
  // Forgets every key, button, touch and override (scene tests, focus loss); the player's
  // options below stay.
  static void reset();

  // ---- the player's options (settings input.*), kept until the statics reset
  // Mouse look speed: "Mouse X"/"Mouse Y" are pixels times 0.1 times this (default 1).
  static void setMouseSensitivity(float factor);
  static float mouseSensitivity();
  // Vertical look turned over (mouse here; the gamepad reads it too).
  static void setInvertY(bool on);
  static bool invertY();
  // The keys of "Horizontal" or "Vertical": any of negative held pulls towards -1, any of
  // positive towards +1 (defaults A/Left, D/Right and S/Down, W/Up). Other names throw
  // std::invalid_argument.
  static void setAxisKeys(std::string_view axis, std::vector<KeyCode> negative, std::vector<KeyCode> positive);
  // Applies the events fed since the last call (InputSystem::beginFrame); dt eases getAxis.
  static void latch(double dt);
};

// =============================================================================================
// On-screen controls: named axes and buttons, fed by the on-screen components below and, for
// a desktop player, by keyboard keys bound to button names and by the keyboard and mouse axes.

class TouchControls {
 public:
  // The axis of that name from an on-screen joystick or look pad in use; otherwise the
  // desktop value of the same name (Input::getAxisRaw) when desktop fallback is on; otherwise
  // 0. Any name is allowed; an unknown axis reads 0.
  static float getAxis(std::string_view name);
  // Held / pressed this frame / released this frame, from on-screen buttons, scripted
  // presses and (desktop play) bound keys.
  static bool getButton(std::string_view name);
  static bool getButtonDown(std::string_view name);
  static bool getButtonUp(std::string_view name);
  // An enabled on-screen button of that name, or (desktop play) a key bound to it.
  static bool buttonExists(std::string_view name);

  // A keyboard key that also drives the named button (desktop play). Each call adds one
  // binding (several keys may drive one button, one key several buttons); unbindKey takes
  // one binding of that pair away again, so two owners of the same pair stay independent.
  static void bindKey(std::string_view button, KeyCode key);
  static void unbindKey(std::string_view button, KeyCode key);
  static void clearKeyBindings();
  // Whether any key is bound to a button name (player controls are up).
  static bool hasKeyBindings();
  // The player's rebinding: these keys drive the named button in place of every key bound to
  // it (an empty list gives the bound keys back).
  static void rebindButton(std::string_view button, std::vector<KeyCode> keys);
  // While the named button is held (the aim control), look axes are scaled: mouse look by
  // mouseFactor here, gamepad look by gamepadFactor (read with lookScale). 1 turns it off.
  static void setAimSlowdown(std::string button, float mouseFactor, float gamepadFactor);
  static float lookScale(bool gamepad);
  // Desktop play (default on): keyboard/mouse axes stand in for idle on-screen axes, and bound
  // keys drive their buttons and make those names exist. Off, as on a phone, only on-screen
  // and scripted controls count.
  static void setDesktopFallback(bool on);
  static bool desktopFallback();

  // ---- device side (components, scripted input); takes effect at the next beginFrame
  static void setButtonHeld(std::string_view name, bool held, int source = 0);
  // A tap: down this frame, up the next.
  static void tapButton(std::string_view name);
  // A held axis value from one source (a joystick while dragged); released sources drop out.
  static void setAxis(std::string_view name, float value, int source = 0);
  static void releaseAxis(std::string_view name, int source = 0);
  // A per-frame axis (look pad): the sum of deltas since the last frame is next frame's value.
  static void addAxisDelta(std::string_view name, float delta);
  // Desktop look: "Mouse X"/"Mouse Y" follow the mouse while the right button is held, or
  // always while mouse look is on (the window turns it on with relative mouse mode).
  static void setMouseLook(bool on);
  // Latches this frame's button and axis states (InputSystem::beginFrame).
  static void latch();
  static void registerButton(std::string_view name);
  static void unregisterButton(std::string_view name);
  static void reset();
};

// An on-screen joystick: drag inside its rectangle; the knob's offset over the radius gives
// the axes (-1 to 1, y up). Draws a base and a knob (UiImages on this object and a child "Knob").
class OnScreenJoystick : public Behaviour, public PointerHandler {
 public:
  std::string horizontalAxis = "Horizontal";
  std::string verticalAxis = "Vertical";
  float radius = 90.0f;  // reference units
  float deadZone = 0.1f;
  glm::vec2 value() const { return value_; }
  void onPointerDown(const PointerEvent& e) override;
  void onDrag(const PointerEvent& e) override;
  void onPointerUp(const PointerEvent& e, bool inside) override;
  void onDisable() override;

 private:
  void apply(glm::vec2 screenPos);
  glm::vec2 value_{0.0f};
  glm::vec2 center_{0.0f};
};

// A look pad: dragging over its rectangle yields "Mouse X"/"Mouse Y" for the next frame
// (pixels moved times sensitivity, y up).
class OnScreenLookPad : public Behaviour, public PointerHandler {
 public:
  std::string horizontalAxis = "Mouse X";
  std::string verticalAxis = "Mouse Y";
  float sensitivity = 0.1f;
  void onPointerDown(const PointerEvent& e) override;
  void onDrag(const PointerEvent& e) override;
  void onPointerUp(const PointerEvent& e, bool inside) override;
};

// A named on-screen button: held while a pointer presses it.
class OnScreenButton : public Behaviour, public PointerHandler {
 public:
  std::string buttonName;
  bool held() const { return held_; }
  void onEnable() override;
  void onDisable() override;
  void onPointerDown(const PointerEvent& e) override;
  void onPointerUp(const PointerEvent& e, bool inside) override;

 private:
  bool held_ = false;
  std::string registered_;
};

namespace ui {
// Builders for the on-screen control set under a canvas object.
GameObject& createJoystick(GameObject& parent, std::string name, glm::vec2 anchor, glm::vec2 position,
                           float radius = 90.0f);
GameObject& createLookPad(GameObject& parent, std::string name, glm::vec2 anchorMin, glm::vec2 anchorMax);
GameObject& createTouchButton(GameObject& parent, std::string name, std::string buttonName, std::string label,
                              glm::vec2 anchor, glm::vec2 position, float size = 110.0f);
}  // namespace ui

// =============================================================================================
// Scripted input
//
// A text file, one step a line, '#' starts a comment:
//   <seconds> <action> <subject> [value]
// seconds is run time (Time::realtimeSinceStartup); steps run in the first frame at or after
// their time, in file order. Actions:
//   press KEY | hold KEY | release KEY          keyboard key by name ("Space", "W", "Mouse0")
//   press button:NAME | hold button:NAME | release button:NAME   named on-screen button
//   axis NAME VALUE                             sets an input axis ("Horizontal" 1); also the
//                                               on-screen axis of that name
//   axis NAME off                               clears it
//   click OBJECT                                clicks a UI button/toggle by object name
//   tap X Y                                     taps the screen at pixel X, Y (hit-tests the UI)
//   wait OBJECT SECONDS                         waits up to SECONDS of run time for an active
//                                               object of that name; every later step moves
//                                               back by the time waited; when it times out the
//                                               script fails ("NAME:LINE: ...") and the run quits
//   quit                                        asks the engine to quit
// press = down this frame, up the next. Times are finite and not negative.

struct InputStep {
  enum class Action {
    Press,
    Hold,
    Release,
    PressButton,
    HoldButton,
    ReleaseButton,
    Axis,
    AxisOff,
    Click,
    Tap,
    Wait,
    Quit
  };
  double time = 0;
  Action action = Action::Press;
  KeyCode key = KeyCode::None;
  std::string subject;  // button, axis or object name
  float value = 0;
  double seconds = 0;  // wait: the longest wait
  glm::vec2 point{0.0f};
  int line = 0;
};

class InputScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class InputScript {
 public:
  // Throws InputScriptError("NAME:LINE: problem") on a bad line.
  static InputScript parse(std::string_view text, const std::string& name = "script");
  // Also throws when the file is unreadable: not a regular file, or over kMaxFileBytes.
  static InputScript load(const std::string& path);
  static constexpr std::size_t kMaxFileBytes = 4u << 20;
  const std::vector<InputStep>& steps() const { return steps_; }
  const std::string& name() const { return name_; }
  std::vector<InputStep> steps_;
  std::string name_ = "script";
};

// =============================================================================================
// The input system: latches device events into this frame's state in beginFrame, runs due
// script steps (before the latch, so a step at T is seen in that very frame).

class InputSystem : public EngineSystem {
 public:
  // Attaches itself to the engine (and detaches when destroyed).
  explicit InputSystem(Engine& engine);
  ~InputSystem() override;
  static InputSystem* current();
  void setScript(InputScript script);
  // A device pump run at the very start of beginFrame, before the latch (the window's event
  // loop), so events waiting when a frame starts are seen in that frame.
  void setDevicePump(std::function<void()> pump) { pump_ = std::move(pump); }
  bool hasDevicePump() const { return static_cast<bool>(pump_); }
  // A second device source run right after the pump (the gamepads), before the latch.
  void setDevicePoll(std::function<void()> poll) { poll_ = std::move(poll); }
  // Steps not yet run.
  std::size_t pendingSteps() const;
  // Number of script clicks that found nothing to call (each is logged as a warning).
  int failedClicks() const { return failedClicks_; }
  // Why the script failed ("NAME:LINE: problem", a wait that timed out), or empty.
  const std::string& scriptError() const { return scriptError_; }
  void beginFrame() override;

 private:
  void runStep(const InputStep& step);
  Engine* engine_;
  InputScript script_;
  std::size_t next_ = 0;
  int failedClicks_ = 0;
  double shift_ = 0;      // run time that waits added before the steps still to come
  bool waiting_ = false;  // the step at next_ is a wait already checked in an earlier frame
  std::string scriptError_;
  std::function<void()> pump_;
  std::function<void()> poll_;
  std::vector<KeyCode> releaseNext_;
  InputSystem* previous_ = nullptr;
};

}  // namespace ql
