// The player's PC options read from the run's settings: look sensitivity and inversion, the
// gamepad's dead zone and curve, the look slow-down while aiming, volumes, window mode and the
// keys of the named controls ([input.keys]).
#pragma once

#include <string>
#include <vector>

namespace quillon {

struct PlayerSettings {
  float mouseSensitivity = 1.0f;
  float gamepadSensitivity = 1.0f;
  bool invertY = false;
  float gamepadDeadZone = 0.2f;
  float gamepadCurve = 2.0f;   // response exponent past the dead zone (1 = linear)
  float aimLookMouse = 0.75f;  // look speed while "Aim" is held
  float aimLookGamepad = 0.5f;
  bool aimToggle = false;              // the aim control flips aiming instead of holding it
  bool mouseCapture = true;            // a mission in play captures the pointer for mouse look
  float keyboardResponse = 0.1f;       // seconds the stride and facing take to follow the move keys
  std::string touchControls = "auto";  // the on-screen controls: "auto" (while touch is used), "always", "never"
  float masterVolume = 1.0f, musicVolume = 1.0f, effectsVolume = 1.0f;
  bool fullscreen = false;
  bool vsync = true;
  float enemyDamageScale = 1.0f;  // gameplay.enemy_damage_scale: times every enemy's damage
  struct Binding {
    std::string control;            // a named button, or "Horizontal"/"Vertical"
    std::vector<std::string> keys;  // a button's keys; an axis: negative then positive
  };
  std::vector<Binding> keys;
};

// The named controls [input.keys] may rebind: the player's buttons and the two move axes.
const std::vector<std::string>& rebindableControls();

// Reads and checks every option from ql::settings(). A value out of its range, a key name
// that is not a key, or a control that is not rebindable throws ql::SettingsError naming where
// it was set ("FILE:LINE: ...").
PlayerSettings readPlayerSettings();

// Hands the options to input and audio (the window options are read by the app) and keeps the
// aim mode for the mission scene's controller.
void applyPlayerSettings(const PlayerSettings& s);
// The aim mode applyPlayerSettings was given last (false, hold, until then and after a static
// reset).
bool aimToggleSetting();
// The options applyPlayerSettings was given last (the defaults until then and after a static
// reset).
const PlayerSettings& appliedPlayerSettings();

}  // namespace quillon
