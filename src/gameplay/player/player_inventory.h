// PlayerInventory: the weapons the player character carries: pick-up by touch or key (the bag
// limit, ammunition of a type already carried merged), drawing and holstering, slot keys, the
// mouse wheel and the timed switch. Its contacts (and the bones' through PlayerTouchRelay) tell
// what the character touches.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

namespace quillon {

class PlayerBehaviour;
class WeaponBase;

class PlayerInventory : public ql::Behaviour {
 public:
  ql::Ref<PlayerBehaviour> pB;
  int bagLimit = 5;
  float switchWeaponTime = 0.5f;
  float bellyOffset = 0.0f;  // added to the forward offset of every weapon pose
  // A free weapon lying within this of the feet can be taken by PickUpWeaponKey untouched.
  float pickUpReach = 1.3f;
  ql::Ref<ql::GameObject> AimButton;  // the on-screen aim button, shown once a weapon is drawn

  bool equippedWeapon = false;
  ql::Ref<WeaponBase> currentWeapon;
  int currentWeaponID = 0;
  std::vector<ql::Ref<WeaponBase>> weapons;  // in pick-up order; a slot is an index
  ql::Ref<ql::GameObject> leftHandInWeapon, rightHandInWeapon;
  ql::Ref<ql::GameObject> collidedWith;  // the object being touched
  bool switchingWeapons = false, halfSwitchingWeapons = true;
  // Raised on draw, holster and switch.
  std::vector<std::function<void()>> OnWeaponSwitch;

  void awake() override;
  void onCollisionEnter(const ql::Collision& collision) override;
  void onCollisionStay(const ql::Collision& collision) override;
  void onCollisionExit(const ql::Collision& collision) override;
  void onTriggerEnter(ql::Collider& other) override;
  void onTriggerExit(ql::Collider& other) override;

  bool currentWeaponReloading() const;
  WeaponBase* GetCurrentWeapon() const;
  void EquipWeaponToggle();
  // A carried weapon is never holstered for longer than a frame: drawn (and the aim button
  // shown) when none is.
  void keepDrawn();
  // The slot keys (the highest pressed this frame is asked for) and the wheel.
  void SwitchWeapon();
  void SwitchfromOther(int numberID);
  ql::Routine WeaponSwitchProgress(int numberP);
  void PickUpWeapon();
  // Slot keys, pick-up, draw/holster and reload on input.
  void weaponHandling();
  // A free weapon lying within pickUpReach of the feet (the nearest), or nullptr: the HUD's
  // prompt names it, and PickUpWeaponKey takes it without touching it first.
  WeaponBase* weaponInReach() const;
  // A contact of the character: collidedWith = o, unless a weapon being touched would give way
  // to something else (the ground is touched all the time).
  void touching(ql::GameObject* o);
  void untouched(ql::GameObject* o);

 private:
  void raiseWeaponSwitch();
  void requestSlot(int slot);
};

}  // namespace quillon
