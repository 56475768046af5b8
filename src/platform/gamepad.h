// Gamepads through SDL's game controller layer (its built-in mapping database, plus a
// gamecontrollerdb.txt when one is given): hot-plugged pads feed the same named axes and
// buttons as the keyboard and the on-screen controls, and drive the menus' focus.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace ql {

struct GamepadOptions {
  float deadZone = 0.2f;         // of the stick's travel, read as 0
  float curve = 2.0f;            // response exponent past the dead zone (1 = linear)
  float lookSensitivity = 1.0f;  // right-stick look speed factor
};

// A stick's response: 0 inside the dead zone (radial, on the stick's length), then the rest of
// the travel rescaled to 0..1 and raised to the curve, keeping the direction. Length at most 1.
struct StickValue {
  float x = 0, y = 0;
};
StickValue stickResponse(float x, float y, float deadZone, float curve);

// Named controls the pad's buttons drive (TouchControls buttons and axes).
// Left stick and D-pad: "Horizontal"/"Vertical"; right stick: "Mouse X"/"Mouse Y" (scaled by
// look speed, the aim slow-down and the inverted-look option); left trigger "Aim", right
// trigger "Fire"; A "Jump", X "Reload", Y "Equip", left shoulder "Crouch", right shoulder
// "PickUp", left stick press "Run", right stick press "SwitchAimSide". B and Back are the
// back key (Escape); Start calls the pause handler.
class Gamepads {
 public:
  // Starts SDL's game controller layer; False and *error when it cannot. Pads already plugged
  // in open on the first poll.
  explicit Gamepads(Engine& engine);
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;
  static Gamepads* current();
  bool started() const;
  // Reads a mapping file (SDL's gamecontrollerdb.txt format); the number of mappings added,
  // -1 when it cannot be read (not a regular file, over kMaxMappingFileBytes; why in *error).
  int addMappingsFromFile(const std::string& path, std::string* error = nullptr);
  static constexpr std::size_t kMaxMappingFileBytes = 4u << 20;

  // Opens pads plugged in since the last poll, closes those pulled out, and feeds the named
  // controls from each open pad (the input system runs it before its latch). Outside the
  // window's event loop it pumps SDL's events itself.
  void poll();
  int connectedCount() const;

  // What Start does (the mission's pause button); nothing when unset.
  static void setPauseHandler(std::function<void()> handler);
  // Whether a pad's stick, trigger or button was in use at the last poll.
  static bool activeThisFrame();
  static void setOptions(const GamepadOptions& options);
  static GamepadOptions options();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Engine* engine_;
  Gamepads* previous_ = nullptr;
};

}  // namespace ql
