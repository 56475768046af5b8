// Controller: the player's one source of input. Every action is a KeyInfo binding (a keyboard
// key and the name of the on-screen button for the same action); the move and look axes are
// sampled once a frame into plain fields. It also carries the player's control options.
//
// With MobileInput (always on once the component wakes) the bindings are read from the
// on-screen control set (ql::TouchControls). For desktop play the controller hands each
// binding's key to that set as a stand-in for the named button, and the set's desktop
// fallback feeds WASD/arrows into "Horizontal"/"Vertical" and mouse motion into
// "Mouse X"/"Mouse Y", so a keyboard and mouse play the same named controls.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"

namespace quillon {

// One action binding: a keyboard key and the name of the on-screen button that stands for it.
struct KeyInfo {
  ql::KeyCode key = ql::KeyCode::None;
  std::string keyString;
};

class Controller : public ql::Behaviour {
 public:
  enum class AimMode { Hold = 0, Toggle = 1 };

  // ---- control options (scene configuration)
  bool automaticPickUp = true;  // a touched weapon is picked up without PickUpWeaponKey
  bool automaticClimb = false;  // a climbable ledge is climbed without JumpKey
  bool canCrouch = true;
  bool canSwitchAimSide = true;
  AimMode aimMode = AimMode::Hold;

  // ---- bindings (scene configuration; none has a default)
  KeyInfo JumpKey, RunKey, CrouchKey, ShootKey, AimKey, SwitchAimSideKey, ReloadKey, PickUpWeaponKey, EquipWeaponKey;
  // Weapon slots: entry i selects slot i.
  std::vector<KeyInfo> keyCodes;

  // ---- this frame's axes (sampled in update)
  float xAxis = 0, yAxis = 0;        // move: right, forward, -1 to 1
  float camxAxis = 0, camyAxis = 0;  // look
  float scrollAxis = 0;              // mouse wheel notches this frame (desktop play)
  // Whether the move axes come from the keyboard (or did when they last moved): the movement
  // keys, not an on-screen stick, a pad or the bot.
  bool keyboardMove = false;
  // Seconds the character's stride and facing take to catch up with the movement keys (the
  // setting input.keyboard_response); touch and pads keep the animation's own easing.
  float keyboardResponse = 0.1f;
  // The easing rate (per second) of the move animation and the facing this frame: from the
  // keyboard response while the keys move the character, else the standard 10.
  float moveEaseRate() const;

  // true: the on-screen control set; false: the keyboard and mouse directly. Forced to true
  // when the component wakes.
  bool MobileInput = true;

  // The canvas of the on-screen controls (may be empty). While it is set and switched off (a
  // panel over the mission, or before play), no binding reports and the axes read 0, so the
  // keys that stand in for its buttons act no more than its buttons could.
  ql::Ref<ql::Canvas> controlsCanvas;
  // Whether the controls' canvas is set and switched off now.
  bool controlsOff() const;

  // Held / pressed this frame / released this frame. With MobileInput, the on-screen button
  // named keyString (a name that no button answers to never reports anything); otherwise the
  // keyboard key.
  bool GetInput(const KeyInfo& inputKey) const;
  bool GetInputDown(const KeyInfo& inputKey) const;
  bool GetInputUp(const KeyInfo& inputKey) const;

  // Every binding with its name, in a fixed order (the nine actions, then the weapon slots as
  // "Weapon0", "Weapon1", ...).
  std::vector<std::pair<std::string, const KeyInfo*>> bindings() const;

  // Hands the current bindings' keys to the on-screen control set again, after a binding was
  // changed while the component is enabled (onEnable does it for the bindings set at build).
  void applyBindings();

  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void update() override;

  // Samples the four axes now (update does it every frame).
  void sampleAxes();

 private:
  void releaseBindings();
  std::vector<KeyInfo> handedOver_;  // key bindings this controller gave the control set
};

}  // namespace quillon
