// The player character's weapon parts: PlayerAim (aim input, the spine and weapon-holder aim
// after animation, with lean at cover edges and recoil) and PlayerInventory (pick-up by touch,
// the bag limit, merging ammunition of a type already carried, drawing and holstering, slot keys
// and the timed switch, reloading on input).
#include <algorithm>

#include "gameplay/camera/camera_behaviour.h"
#include "gameplay/input/controller.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay/weapons/weapon_base.h"

namespace quillon {

namespace {

// Turns input and contacts into the weapon the character carries, draws and aims. Contacts of the
// body and of the bones end up in collidedWith, which PickUpWeapon uses and clears; slot requests
// go through requestSlot to a timed routine that swaps currentWeapon. On the aiming side, spineAim
// eases two rotations, one for the spine and one for the weapon holder, and Aim sets the aim flag
// and gives the holder its rotation. Both sides share currentWeapon and equippedWeapon, which the
// inventory writes and the aim reads.
glm::vec3 flat(glm::vec3 v) { return {v.x, 0.0f, v.z}; }

// The linear interpolation of rotations the aim uses (the shorter way round, renormalised).
glm::quat lerpRotation(const glm::quat& a, glm::quat b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // A quaternion and its negative are the same rotation, so flipping b changes only the way round.
  if (glm::dot(a, b) < 0.0f) b = -b;
  const glm::quat q(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
  const float len = glm::length(q);
  // Blending shortens the quaternion: halfway between rotations 90 degrees apart its length is
  // about 0.92. The fallback avoids dividing by zero.
  return len > 1e-6f ? q / len : b;
}

glm::quat lookAlong(const glm::vec3& d) {
  // A direction of almost no length cannot be normalised, so it gives the identity rotation.
  return glm::dot(d, d) < 1e-10f ? glm::quat(1, 0, 0, 0) : ql::lookRotation(glm::normalize(d));
}

}  // namespace

static bool aimingRight(const PlayerBehaviour& p) { return !p.cameraBehaviour || p.cameraBehaviour->aimIsRightSide; }

void PlayerInventory::awake() {
  bind("SwitchfromOther", &PlayerInventory::SwitchfromOther);
  bind("EquipWeaponToggle", &PlayerInventory::EquipWeaponToggle);
}

bool PlayerInventory::currentWeaponReloading() const { return currentWeapon && currentWeapon->reloadProgress; }

WeaponBase* PlayerInventory::GetCurrentWeapon() const {
  // With an empty bag even slot 0 is out of range, so callers must expect nullptr.
  if (currentWeaponID < 0 || currentWeaponID >= static_cast<int>(weapons.size())) return nullptr;
  return weapons[static_cast<std::size_t>(currentWeaponID)].get();
}

void PlayerInventory::raiseWeaponSwitch() {
  // A listener may subscribe while it runs: walk a copy.
  const auto listeners = OnWeaponSwitch;
  for (const auto& l : listeners)
    if (l) l();
}

// ---------------------------------------------------------------------------------------------
// Input

void PlayerInventory::weaponHandling() {
  if (!pB || !pB->controller) return;
  const Controller& controller = *pB->controller;
  SwitchWeapon();
  PickUpWeapon();
  // Slot requests and pick-ups are still handled during a switch; drawing, holstering and
  // reloading wait until it is over.
  if (switchingWeapons) return;
  if (controller.GetInputDown(controller.EquipWeaponKey) && !weapons.empty()) EquipWeaponToggle();
  if (equippedWeapon && currentWeapon && controller.GetInputDown(controller.ReloadKey)) currentWeapon->Reload();
}

void PlayerInventory::keepDrawn() {
  if (equippedWeapon || weapons.empty()) return;
  EquipWeaponToggle();
  if (AimButton) AimButton->setActive(true);
}

void PlayerAim::Aim() {
  if (!pB || !pB->controller) return;
  PlayerBehaviour& p = *pB;
  bool& aim = p.aim;
  const PlayerInventory& inv = p.inventory();
  const bool equippedWeapon = inv.equippedWeapon;
  WeaponBase* currentWeapon = inv.currentWeapon.get();
  const Controller& c = *p.controller;
  const bool hold = c.aimMode == Controller::AimMode::Hold;
  // While climbing, off the ground or ragdolled, the input is not read and aim keeps its last
  // value.
  if (!p.climbing() && p.grounded && p.animated()) {
    if (equippedWeapon && currentWeapon) {
      if (hold) {
        aim = c.GetInput(c.AimKey) || c.GetInput(c.ShootKey);
      } else if (currentWeapon->reloadProgress || currentWeapon->shootProgress) {
        // In toggle mode a shot or reload forces aim on and the aim key is not read for toggling;
        // aim then stays on until the key is pressed again.
        aim = true;
      } else if (c.GetInputDown(c.AimKey)) {
        aim = !aim;
      }
      if (c.GetInputDown(c.AimKey) || c.GetInputUp(c.AimKey)) currentWeapon->AimAudio();
    } else if (hold) {
      aim = c.GetInput(c.AimKey);
    } else if (c.GetInputDown(c.AimKey)) {
      aim = !aim;
    }
  }
  // Outside the block above, so a drawn weapon keeps following the holder in the air or on a climb
  // as well.
  if (equippedWeapon && currentWeapon) {
    currentWeapon->MoveTo(aimHelper ? &aimHelper->transform() : nullptr);
    if (aimHelper) aimHelper->transform().setRotation(aimRotationAux);
  }
}

// ---------------------------------------------------------------------------------------------
// The spine and the weapon holder, after animation

void PlayerAim::reset() {
  aimRotationAux = aimRotationSpineAux = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  // spineAim multiplies this onto the look rotation, so the pose the spine has at this call
  // becomes the reference for aiming.
  if (aimHelperSpine) startSpineRot = aimHelperSpine->transform().rotation();
}

// Detects the edge of cover: blocked ahead but open on the side being aimed from. Aiming right, s
// points 0.15 to the left, so the first ray slants slightly left, while the second starts 0.75 to
// the right and slants further right.
bool PlayerAim::SomethingInFrontAim(float distance) const {
  if (!pB || !pB->cam) return false;
  const PlayerBehaviour& p = *pB;
  const ql::Transform& c = p.cam->transform();
  const ql::Transform& t = p.turnedTransform();
  const glm::vec3 o = t.position() + t.up() * 0.5f;
  const glm::vec3 s = (aimingRight(p) ? -c.right() : c.right()) * 0.15f;
  // Flattened so that looking up or down does not tilt the rays.
  const glm::vec3 f0 = flat(c.forward());
  const ql::QueryFilter f = p.selfFilter();
  return ql::physics::raycast(o, f0 + s, nullptr, distance, f) &&
         !ql::physics::raycast(o - s * 5.0f, f0 - s * 5.0f, nullptr, distance, f);
}

void PlayerAim::spineAim() {
  if (!pB) return;
  const PlayerBehaviour& p = *pB;
  const float dt = static_cast<float>(ql::deltaTime());
  // Comes before the early return, so recoil fades even when the character is dead. At a frame
  // time of 0.02 a recoil of 1 drops to 0.8.
  recoil += (0.0f - recoil) * std::clamp(10.0f * dt, 0.0f, 1.0f);
  if (p.dead() || !p.cam) return;
  const ql::Transform& c = p.cam->transform();
  const glm::vec3 camF = c.forward(), camU = c.up(), camR = c.right();
  const bool right = aimingRight(p);
  const bool aim = p.aim, crouch = p.crouch;
  const WeaponBase* currentWeapon = p.inventory().currentWeapon.get();
  // l steers the spine and f the weapon holder. A level camera gives l a height of -0.2, inside
  // the aiming limits below.
  glm::vec3 l = camF - camU / 5.0f;
  glm::vec3 f = camF;
  if (aim) {
    if (!right) f -= camR / 3.0f;
    l.y = std::clamp(l.y, -0.4f, 0.35f);
    const bool inFront = p.somethingInFront();
    if (inFront) {
      // With an obstacle close ahead the spine stays level and the weapon may point up but not
      // below the horizon.
      l.y = 0.0f;
      f.y = std::clamp(f.y, 0.0f, 1.0f);
    }
    lean = SomethingInFrontAim(2.0f) && currentWeapon && !currentWeapon->reloadProgress ? (right ? -0.2f : 0.2f) : 0.0f;
    if (crouch) {
      f.y = std::clamp(f.y, -0.7f, 0.4f);
      l += right ? camR * 0.3f : -camR * 0.3f;
      // Replaces the height clamped earlier, so a crouched spine bends by a fixed amount wherever
      // the camera looks, unless an obstacle has levelled it.
      if (!inFront) l.y = -0.5f;
    }
    // Recoil lifts the look direction along the camera's up: a recoil of 1 adds 0.1 here and 0.2
    // for the spine.
    aimRotationAux = lerpRotation(aimRotationAux, lookAlong(f + camU * (recoil / 10.0f)), 10.0f * dt);
    const glm::quat roll = WeaponBase::components(0.0f, 0.0f, lean, 1.0f);
    // The order matters: the reference pose is applied first, then the lean in the look
    // direction's own frame, then the look itself.
    aimRotationSpineAux =
        lerpRotation(aimRotationSpineAux, lookAlong(l + camU * (recoil / 5.0f)) * roll * startSpineRot, 10.0f * dt);
  } else {
    lean = 0.0f;
    glm::vec3 d = p.turnedTransform().forward();
    if (aimHelperSpine) {
      const ql::Transform& spine = aimHelperSpine->transform();
      // Without aiming, the stored rotation follows the animated spine, so the next aim eases out
      // from the current pose instead of an old one.
      aimRotationSpineAux = lerpRotation(aimRotationSpineAux, spine.rotation(), 20.0f * dt);
      // Selects which of the spine bone's own axes counts as facing forward, since the bone's
      // forward need not be the body's.
      switch (spineFacingDirection) {
        case PlayerBehaviour::Direction::Forward: d = spine.forward(); break;
        case PlayerBehaviour::Direction::Back: d = -spine.forward(); break;
        case PlayerBehaviour::Direction::Up: d = spine.up(); break;
        case PlayerBehaviour::Direction::Down: d = -spine.up(); break;
        case PlayerBehaviour::Direction::Left: d = -spine.right(); break;
        case PlayerBehaviour::Direction::Right: d = spine.right(); break;
      }
    }
    d.y = std::clamp(d.y, 0.0f, 5.0f);
    if (crouch) d -= p.turnedTransform().right() * 0.3f;
    aimRotationAux = lerpRotation(aimRotationAux, lookAlong(d), 10.0f * dt);
  }
  // With the animator disabled the bone is left alone, so this pose does not override whatever
  // moves it then.
  if (aimHelperSpine && p.playerAnimator && p.playerAnimator->enabled())
    aimHelperSpine->transform().setRotation(aimRotationSpineAux);
}

// ---------------------------------------------------------------------------------------------
// Inventory

void PlayerInventory::EquipWeaponToggle() {
  // The flag flips and listeners are told even with an empty bag, so weaponHandling, keepDrawn and
  // requestSlot check for a weapon first.
  equippedWeapon = !equippedWeapon;
  if (!weapons.empty()) {
    if (equippedWeapon) {
      // Picking up a weapon does not set currentWeapon; it is resolved from the slot index here,
      // when drawn.
      currentWeapon = GetCurrentWeapon();
      if (currentWeapon) {
        leftHandInWeapon = currentWeapon->leftHand;
        rightHandInWeapon = currentWeapon->rightHand;
        currentWeapon->ToggleRenderer(true);
      }
    } else if (currentWeapon) {
      currentWeapon->ToggleRenderer(false);
    }
  }
  raiseWeaponSwitch();
}

void PlayerInventory::SwitchWeapon() {
  if (!pB || !pB->controller) return;
  const Controller* controller = pB->controller.get();
  int requested = -1;
  for (std::size_t i = 0; i < controller->keyCodes.size(); ++i)
    if (controller->GetInputDown(controller->keyCodes[i])) requested = static_cast<int>(i);
  // The mouse wheel steps through the carried weapons (away: the next), wrapping round.
  if (requested < 0 && controller->scrollAxis != 0.0f && weapons.size() > 1) {
    const int n = static_cast<int>(weapons.size());
    const int step = controller->scrollAxis > 0.0f ? 1 : -1;
    // The remainder keeps its sign in C++, so n is added before the second one: from slot 0 of 3 a
    // step of -1 gives -1, then 2.
    requested = ((currentWeaponID + step) % n + n) % n;
  }
  if (requested >= 0) requestSlot(requested);
}

void PlayerInventory::SwitchfromOther(int numberID) { requestSlot(numberID); }

void PlayerInventory::requestSlot(int slot) {
  if (slot < 0 || slot >= static_cast<int>(weapons.size()) || currentWeaponReloading()) return;
  // Asking for the current slot skips the routine and only draws the weapon. A different slot
  // asked for during a switch is dropped, not queued.
  if (slot != currentWeaponID && !switchingWeapons) startRoutine(WeaponSwitchProgress(slot));
  // If holstered, the old weapon appears first, because the slot index changes only halfway
  // through the routine.
  if (!equippedWeapon) EquipWeaponToggle();
}

// With switchWeaponTime 0.5 the weapons swap after 0.25 seconds and the switch ends 0.5 seconds
// later, 0.75 in all.
ql::Routine PlayerInventory::WeaponSwitchProgress(int numberP) {
  switchingWeapons = true;
  halfSwitchingWeapons = false;
  co_await ql::WaitForSeconds(switchWeaponTime * 0.5);
  halfSwitchingWeapons = true;
  if (currentWeapon) currentWeapon->ToggleRenderer(false);
  // Checked again after the wait, since the list may have changed; an invalid slot keeps the old
  // weapon.
  if (numberP >= 0 && numberP < static_cast<int>(weapons.size())) {
    currentWeaponID = numberP;
    currentWeapon = weapons[static_cast<std::size_t>(numberP)];
  }
  raiseWeaponSwitch();
  // Read after the wait, so a weapon holstered in the meantime stays hidden although the slot has
  // changed.
  if (equippedWeapon && currentWeapon) {
    currentWeapon->ToggleRenderer(true);
    leftHandInWeapon = currentWeapon->leftHand;
    rightHandInWeapon = currentWeapon->rightHand;
  }
  co_await ql::WaitForSeconds(switchWeaponTime);
  switchingWeapons = false;
}

WeaponBase* PlayerInventory::weaponInReach() const {
  if (static_cast<int>(weapons.size()) >= bagLimit) return nullptr;
  ql::QueryFilter filter;
  filter.skip = &gameObject();
  const glm::vec3 feet = transform().position() + glm::vec3(0.0f, 0.3f, 0.0f);
  WeaponBase* nearest = nullptr;
  // The sphere finds colliders, while the distance is measured to the object's origin, which may
  // lie outside it. At a reach of 1.3 the limit is 2.69 squared, or about 1.64.
  float best = pickUpReach * pickUpReach + 1.0f;
  for (ql::Collider* c : ql::physics::overlapSphere(feet, pickUpReach, filter)) {
    ql::GameObject& o = c->gameObject();
    if (!o.compareTag("Weapon")) continue;
    WeaponBase* w = o.getComponent<WeaponBase>();
    // A weapon with pB set is already carried.
    if (!w || w->pB) continue;
    const glm::vec3 d = o.transform().position() - feet;
    if (glm::dot(d, d) < best) {
      best = glm::dot(d, d);
      nearest = w;
    }
  }
  return nearest;
}

void PlayerInventory::PickUpWeapon() {
  if (!pB || !pB->controller) return;
  const Controller* controller = pB->controller.get();
  // The key takes the weapon in reach, touched or not.
  if (controller->GetInputDown(controller->PickUpWeaponKey) && (!collidedWith || !collidedWith->compareTag("Weapon")))
    if (WeaponBase* w = weaponInReach()) collidedWith = ql::Ref<ql::GameObject>(&w->gameObject());
  if (!collidedWith) return;
  // Automatic pick-up works only on what is being touched; finding a weapon within reach takes the
  // key.
  if (!controller->GetInputDown(controller->PickUpWeaponKey) && !controller->automaticPickUp) return;
  if (static_cast<int>(weapons.size()) >= bagLimit || !collidedWith->compareTag("Weapon")) return;
  WeaponBase* w = collidedWith->getComponent<WeaponBase>();
  // A weapon someone already carries is not lying there to take.
  if (!w || w->pB) return;
  WeaponBase* same = nullptr;
  for (const auto& carried : weapons)
    if (carried && carried->weapon == w->weapon) same = carried.get();
  if (same) {
    // Loaded rounds are kept too: a weapon with 30 in reloadBullets and 12 in currentAmmo adds 42.
    // No slot is used.
    same->reloadBullets += w->reloadBullets + w->currentAmmo;
    engine().destroy(w->gameObject());
  } else {
    if (const ql::Ref<ql::GameObject>& holder = pB->aimer().aimHelper)
      w->transform().setParent(&holder->transform(), true);
    // Marks the weapon as carried, which takes it out of later reach searches and pick-ups.
    w->pB = pB;
    w->PutInInventory();
    w->ToggleRenderer(false);
    // Appending leaves the existing slot numbers unchanged.
    weapons.emplace_back(w);
  }
  // Forgets the weapon just taken or destroyed, so it is not handled again next frame.
  collidedWith.reset();
}

// The ground is touched all the time: a weapon being touched is not displaced by it.
void PlayerInventory::touching(ql::GameObject* o) {
  if (!o) return;
  if (!collidedWith || !collidedWith->compareTag("Weapon") || o->compareTag("Weapon")) collidedWith = o;
}
void PlayerInventory::untouched(ql::GameObject* o) {
  // Only the remembered object clears the reference, so leaving the ground does not forget a
  // weapon still being touched.
  if (collidedWith.get() == o) collidedWith.reset();
}
void PlayerInventory::onCollisionEnter(const ql::Collision& collision) { touching(collision.gameObject); }
// Repeated contacts restore the reference after something else has cleared it, as long as the
// touch lasts.
void PlayerInventory::onCollisionStay(const ql::Collision& collision) { touching(collision.gameObject); }
void PlayerInventory::onCollisionExit(const ql::Collision& collision) { untouched(collision.gameObject); }
void PlayerInventory::onTriggerEnter(ql::Collider& other) { touching(&other.gameObject()); }
void PlayerInventory::onTriggerExit(ql::Collider& other) { untouched(&other.gameObject()); }

void PlayerTouchRelay::onCollisionEnter(const ql::Collision& c) {
  if (player) player->inventory().touching(c.gameObject);
}
void PlayerTouchRelay::onCollisionStay(const ql::Collision& c) {
  if (player) player->inventory().touching(c.gameObject);
}
// One bone leaving an object clears it even if another bone still touches it; that bone's next
// stay contact sets it again.
void PlayerTouchRelay::onCollisionExit(const ql::Collision& c) {
  if (player) player->inventory().untouched(c.gameObject);
}

}  // namespace quillon
