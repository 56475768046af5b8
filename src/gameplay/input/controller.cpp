// Controller: action bindings read from the on-screen control set or the keyboard, and the
// per-frame move and look axes.
#include "gameplay/input/controller.h"

namespace quillon {

namespace {
// Gives gameplay one set of held, pressed and released queries and axes, whichever device is in
// use. Queries and sampleAxes first ask controlsOff, then branch on MobileInput. Enabling the
// component lends the bindings' keys to the on-screen set and disabling takes them back, with
// handedOver_ as the record of what was lent. sampleAxes also settles keyboardMove, from which
// moveEaseRate picks its rate.
bool answers(const KeyInfo& k) { return !k.keyString.empty() && ql::TouchControls::buttonExists(k.keyString); }
}  // namespace

bool Controller::controlsOff() const {
  const ql::Canvas* c = controlsCanvas.get();
  // An unset canvas counts as on, so a scene without one still reads input. A canvas under an
  // inactive parent counts as off.
  return c && (!c->enabled() || !c->gameObject().activeInHierarchy());
}

bool Controller::GetInput(const KeyInfo& inputKey) const {
  if (controlsOff()) return false;
  if (MobileInput) return answers(inputKey) && ql::TouchControls::getButton(inputKey.keyString);
  return ql::Input::getKey(inputKey.key);
}

bool Controller::GetInputDown(const KeyInfo& inputKey) const {
  if (controlsOff()) return false;
  if (MobileInput) return answers(inputKey) && ql::TouchControls::getButtonDown(inputKey.keyString);
  return ql::Input::getKeyDown(inputKey.key);
}

bool Controller::GetInputUp(const KeyInfo& inputKey) const {
  if (controlsOff()) return false;
  if (MobileInput) return answers(inputKey) && ql::TouchControls::getButtonUp(inputKey.keyString);
  return ql::Input::getKeyUp(inputKey.key);
}

std::vector<std::pair<std::string, const KeyInfo*>> Controller::bindings() const {
  // The pointers lead into this controller's own fields and keyCodes, so the list must not outlive
  // the controller or a resize of keyCodes.
  std::vector<std::pair<std::string, const KeyInfo*>> out = {
      {"JumpKey", &JumpKey},
      {"RunKey", &RunKey},
      {"CrouchKey", &CrouchKey},
      {"ShootKey", &ShootKey},
      {"AimKey", &AimKey},
      {"SwitchAimSideKey", &SwitchAimSideKey},
      {"ReloadKey", &ReloadKey},
      {"PickUpWeaponKey", &PickUpWeaponKey},
      {"EquipWeaponKey", &EquipWeaponKey},
  };
  for (std::size_t i = 0; i < keyCodes.size(); ++i) out.emplace_back("Weapon" + std::to_string(i), &keyCodes[i]);
  return out;
}

void Controller::releaseBindings() {
  // Works from the stored copies, so a binding edited since is still released under its old name
  // and key.
  for (const KeyInfo& k : handedOver_) ql::TouchControls::unbindKey(k.keyString, k.key);
  handedOver_.clear();
}

void Controller::applyBindings() {
  // Releasing first keeps a repeated call from leaving old pairs bound beside the new ones.
  releaseBindings();
  for (const auto& [name, k] : bindings()) {
    if (k->key == ql::KeyCode::None || k->keyString.empty()) continue;
    ql::TouchControls::bindKey(k->keyString, k->key);
    handedOver_.push_back(*k);
  }
}

void Controller::awake() { MobileInput = true; }

void Controller::onEnable() { applyBindings(); }

void Controller::onDisable() { releaseBindings(); }

void Controller::update() { sampleAxes(); }

void Controller::sampleAxes() {
  if (controlsOff()) {
    // Cleared explicitly, since readers would otherwise keep moving on the last sample.
    xAxis = yAxis = camxAxis = camyAxis = scrollAxis = 0;
    return;
  }
  if (MobileInput) {
    xAxis = ql::TouchControls::getAxis("Horizontal");
    yAxis = ql::TouchControls::getAxis("Vertical");
    camxAxis = ql::TouchControls::getAxis("Mouse X");
    camyAxis = ql::TouchControls::getAxis("Mouse Y");
  } else {
    xAxis = ql::Input::getAxisRaw("Horizontal");
    yAxis = ql::Input::getAxisRaw("Vertical");
    camxAxis = ql::Input::getAxisRaw("Mouse X");
    camyAxis = ql::Input::getAxisRaw("Mouse Y");
  }
  // Decided only while there is movement, so after the keys are let go the easing to a stop still
  // uses the keyboard's rate.
  if (xAxis != 0.0f || yAxis != 0.0f) {
    const bool desktop = !MobileInput || ql::TouchControls::desktopFallback();
    // A stick at 0.4 while the raw keyboard axis reads 0 fails the comparison and counts as not
    // keyboard.
    keyboardMove =
        desktop && xAxis == ql::Input::getAxisRaw("Horizontal") && yAxis == ql::Input::getAxisRaw("Vertical");
  }
  // The wheel has no on-screen stand-in: it counts whenever the keyboard and mouse do.
  scrollAxis = !MobileInput || ql::TouchControls::desktopFallback() ? ql::Input::mouseScrollDelta() : 0.0f;
}

// A keyboardResponse of 0.1 s gives a rate of 30. Zero or less gives a rate so high that the ease
// is practically instant, and avoids the division.
float Controller::moveEaseRate() const {
  constexpr float kStandard = 10.0f;  // the animation's own easing: about 0.3 s to catch up
  if (!keyboardMove) return kStandard;
  // An ease at rate k covers 95% in 3 / k seconds.
  return keyboardResponse <= 0.0f ? 1e6f : 3.0f / keyboardResponse;
}

}  // namespace quillon
