// Reading, checking and applying the player's PC options.
#include "content/player_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "content/enemies.h"
#include "platform/audio.h"
#include "platform/gamepad.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/settings.h"

namespace quillon {

namespace {

// Strips spaces and tabs from both ends. Blank text comes out empty: the first erase removes
// everything, then npos + 1 wraps to 0 and the second erase has nothing left to do.
std::string trim(std::string s) {
  s.erase(0, s.find_first_not_of(" \t"));
  s.erase(s.find_last_not_of(" \t") + 1);
  return s;
}

// Ends the read by throwing. Being [[noreturn]], it lets flag() finish on a call to it without a
// return value.
[[noreturn]] void refuse(const std::string& key, const std::string& problem) {
  throw ql::SettingsError(fmt::format("{}: {}", ql::settings().where(key), problem));
}

// A number in [low, high] (low itself excluded when lowOpen).
float number(const std::string& key, float fallback, float low, float high, bool lowOpen = false) {
  const auto text = ql::settings().get(key);
  if (!text) return fallback;
  const std::string t = trim(*text);
  // Parsed and range-checked as a double, then narrowed to float only on return.
  double v = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars stops at the first character it can't use, so "0.5x" parses as 0.5 and is caught by
  // the end-pointer test. It also accepts "inf" and "nan", hence isfinite.
  const bool ok = !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v) &&
                  (lowOpen ? v > low : v >= low) && v <= high;
  if (!ok)
    refuse(key, fmt::format("{} needs a number {} {:g} to {:g}, not '{}'", key, lowOpen ? "above" : "from", low, high,
                            *text));
  return static_cast<float>(v);
}

bool flag(const std::string& key, bool fallback) {
  const auto text = ql::settings().get(key);
  if (!text) return fallback;
  const std::string t = trim(*text);
  if (t == "true") return true;
  if (t == "false") return false;
  refuse(key, fmt::format("{} needs true or false, not '{}'", key, *text));
}

// Splits at commas and trims each piece, so "A, B" gives "A" and "B". Empty pieces are kept: the
// result has one entry more than there are commas, and empty text gives one empty entry.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    out.push_back(trim(text.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

bool isAxis(const std::string& control) { return control == "Horizontal" || control == "Vertical"; }

// Dereferences without a check, so the name must be one keyFromName knows. readPlayerSettings has
// refused the others by then.
ql::KeyCode keyOf(const std::string& name) { return *ql::keyFromName(name); }

}  // namespace

// A name added here is accepted under input.keys and passed unchanged to rebindButton. A new axis
// must be added to isAxis as well, or it is bound as a button.
const std::vector<std::string>& rebindableControls() {
  // The player controller's button names (the gameplay scene binds its keys to these) and
  // the move axes.
  static const std::vector<std::string> names = {"Jump",          "Run",     "Crouch",     "Fire",    "Aim",
                                                 "SwitchAimSide", "Reload",  "PickUp",     "Equip",   "Weapon1",
                                                 "Weapon2",       "Weapon3", "Horizontal", "Vertical"};
  return names;
}

// Only reads: nothing takes effect until applyPlayerSettings gets the result. Each field's initial
// value serves as its fallback, so an absent key keeps the default. The first bad value throws,
// and no partly filled result gets out.
PlayerSettings readPlayerSettings() {
  PlayerSettings s;
  // The final true shuts out the lower end: a sensitivity of 0 is refused, 10 is accepted.
  s.mouseSensitivity = number("input.mouse_sensitivity", s.mouseSensitivity, 0, 10, true);
  s.gamepadSensitivity = number("input.gamepad_sensitivity", s.gamepadSensitivity, 0, 10, true);
  s.invertY = flag("input.invert_y", s.invertY);
  s.gamepadDeadZone = number("input.gamepad_dead_zone", s.gamepadDeadZone, 0, 0.9f);
  s.gamepadCurve = number("input.gamepad_curve", s.gamepadCurve, 1, 4);
  s.aimLookMouse = number("input.aim_look_mouse", s.aimLookMouse, 0, 1, true);
  s.aimLookGamepad = number("input.aim_look_gamepad", s.aimLookGamepad, 0, 1, true);
  s.aimToggle = flag("input.aim_toggle", s.aimToggle);
  s.mouseCapture = flag("input.mouse_capture", s.mouseCapture);
  s.keyboardResponse = number("input.keyboard_response", s.keyboardResponse, 0, 1);
  if (const auto mode = ql::settings().get("input.touch_controls")) {
    const std::string m = trim(*mode);
    if (m != "auto" && m != "always" && m != "never")
      refuse("input.touch_controls", fmt::format("input.touch_controls needs auto, always or never, not '{}'", *mode));
    s.touchControls = m;
  }
  s.masterVolume = number("audio.master", s.masterVolume, 0, 1);
  s.musicVolume = number("audio.music", s.musicVolume, 0, 1);
  s.effectsVolume = number("audio.effects", s.effectsVolume, 0, 1);
  s.fullscreen = flag("window.fullscreen", s.fullscreen);
  s.vsync = flag("window.vsync", s.vsync);
  s.enemyDamageScale = number("gameplay.enemy_damage_scale", s.enemyDamageScale, 0, 100);

  const std::string prefix = "input.keys.";
  const auto& known = rebindableControls();
  for (const std::string& key : ql::settings().keysWithPrefix(prefix)) {
    std::string control = key.substr(prefix.size());
    // A control may be written in quotes, so "Jump" with its quotes becomes plain Jump. The size
    // test keeps a single quote character from counting as both the opening and closing one.
    if (control.size() >= 2 && control.front() == '"' && control.back() == '"')
      control = control.substr(1, control.size() - 2);
    if (std::find(known.begin(), known.end(), control) == known.end())
      refuse(key, fmt::format("'{}' is not a control that keys can be bound to (one of: {})", control,
                              fmt::join(known, ", ")));
    PlayerSettings::Binding b{control, splitList(ql::settings().getString(key))};
    for (const std::string& name : b.keys)
      if (!ql::keyFromName(name)) refuse(key, fmt::format("{}: '{}' is not a key name", control, name));
    // applyPlayerSettings indexes keys[0] and keys[1] of an axis unchecked and relies on this
    // count. Horizontal with one valid key name stops here.
    if (isAxis(control) && b.keys.size() != 2)
      refuse(key, fmt::format("{} needs two keys, [\"NEGATIVE\", \"POSITIVE\"], not {}", control, b.keys.size()));
    s.keys.push_back(std::move(b));
  }
  return s;
}

namespace {
bool gAimToggle = false;
// The last settings applied, kept whole. appliedPlayerSettings() hands out a reference to this
// object, so what a caller holds changes with the next apply or reset.
PlayerSettings gApplied;
const ql::StaticReset kAimReset([] {
  gAimToggle = false;
  gApplied = PlayerSettings();
});
}  // namespace

bool aimToggleSetting() { return gAimToggle; }
const PlayerSettings& appliedPlayerSettings() { return gApplied; }

// Takes settings that readPlayerSettings has checked, since ranges and key names aren't tested
// again. Mouse capture, keyboard response, touch controls, fullscreen and vsync are not passed on
// here; they are only kept in gApplied for others to read.
void applyPlayerSettings(const PlayerSettings& s) {
  gAimToggle = s.aimToggle;
  gApplied = s;
  setEnemyDamageScale(s.enemyDamageScale);
  ql::Input::setMouseSensitivity(s.mouseSensitivity);
  ql::Input::setInvertY(s.invertY);
  ql::TouchControls::setAimSlowdown("Aim", s.aimLookMouse, s.aimLookGamepad);
  ql::GamepadOptions pad;
  pad.deadZone = s.gamepadDeadZone;
  pad.curve = s.gamepadCurve;
  pad.lookSensitivity = s.gamepadSensitivity;
  ql::Gamepads::setOptions(pad);
  ql::AudioSystem::setPlayerVolumes(s.masterVolume, s.musicVolume, s.effectsVolume);
  // Only controls with an entry are rebound; the rest are not touched by this call.
  for (const auto& b : s.keys) {
    if (isAxis(b.control)) {
      // The first key is the negative direction and the second the positive, the order the
      // settings list them in.
      ql::Input::setAxisKeys(b.control, {keyOf(b.keys[0])}, {keyOf(b.keys[1])});
    } else {
      std::vector<ql::KeyCode> codes;
      for (const std::string& name : b.keys) codes.push_back(keyOf(name));
      ql::TouchControls::rebindButton(b.control, std::move(codes));
    }
  }
}

}  // namespace quillon
