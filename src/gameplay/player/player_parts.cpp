// The player character's smaller parts: PlayerLife, PlayerFootsteps and PlayerClimb.
#include <algorithm>

#include "gameplay/helpers/scene_helpers.h"
#include "gameplay/input/controller.h"
#include "gameplay/player/player_behaviour.h"
#include "platform/animation.h"

namespace quillon {

namespace {

// Applies damage and death, plays step sounds from the distance between the feet, and starts a
// climb when a ray cast down ahead finds a ledge. A located hit goes from DamageFrom to Damage,
// and a fatal one leaves through the character's Die, or goes straight to markDead when no
// character is set. The step detector and the climb keep flags from one call to the next, so both
// rely on being called frame after frame.
float lerp01(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

// For a ledge exactly 1 high and a body sunk by 0.005, the measured height is 1.005, still under
// the 1.01 a climb needs.
constexpr float kRestingSink = 0.01f;  // how far a body at rest may sink into what it stands on

}  // namespace

// ---------------------------------------------------------------------------------------------
// PlayerLife

void PlayerLife::reset() {
  life = MaxLife;
  UpdateLifeBar();
  dead = false;
}

void PlayerLife::Damage(float amount) {
  if (dead) return;
  // Life may go below zero here, and the bar's clamp then shows it empty: 10 less 25 gives -15 and
  // a fill of 0.
  life -= amount;
  UpdateLifeBar();
  if (life <= 0.0f) {
    if (pB) pB->Die();
    else markDead();
  }
}

void PlayerLife::DamageFrom(float amount, const glm::vec3& from) {
  // Checked here as well as in Damage, so a blow to a dead character changes neither the place nor
  // the count.
  if (dead) return;
  lastHitFrom = from;
  ++hitsTaken;
  Damage(amount);
}

void PlayerLife::markDead() {
  dead = true;
  life = 0.0f;
  UpdateLifeBar();
}

void PlayerLife::UpdateLifeBar() {
  if (LifeBar && MaxLife > 0.0f) LifeBar->fillAmount = std::clamp(life / MaxLife, 0.0f, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// PlayerFootsteps

void PlayerFootsteps::step(bool grounded, bool climbing) {
  if (!grounded || climbing || !leftFoot || !rightFoot) return;
  const float d = glm::distance(leftFoot->transform().position(), rightFoot->transform().position());
  // With factor 0.45, distances of 0.3, 0.5, 0.6 and 0.4 arm at 0.5 and sound once at 0.4; feet
  // that stay close together never arm it.
  if (d > factor) leftCanStep = true;
  if (leftCanStep && d < factor) {
    leftCanStep = false;
    if (audioSource && footStepAudio) audioSource->playOneShot(footStepAudio);
  }
}

// ---------------------------------------------------------------------------------------------
// PlayerClimb

void PlayerClimb::check() {
  if (!pB) return;
  PlayerBehaviour& p = *pB;
  PlayerInventory& inv = p.inventory();
  const float dt = static_cast<float>(ql::deltaTime());
  const bool canClimb = !inv.currentWeaponReloading();
  const ql::Transform& t = p.turnedTransform();
  // At characterHeight 1 and upright, the ray starts 2.1 above the body's position and ends 0.3
  // above it, so level ground is not taken for a ledge.
  const glm::vec3 origin =
      p.transform().position() + t.forward() * 0.45f + t.up() * (2.1f * p.movement.characterHeight);
  ql::RaycastHit hit;
  const bool found = ql::physics::raycast(origin, {0.0f, -1.0f, 0.0f}, &hit, 1.8f, p.selfFilter());
  // A climb ends here, once the ray no longer meets anything, or on a ragdoll or reload.
  if (!found || p.ragdolled() || !canClimb) {
    climbHit = climbing = false;
    climbHandWeight = lerp01(climbHandWeight, 0.0f, 5.0f * dt);
    if (equippedbefore) {
      equippedbefore = false;
      if (!inv.equippedWeapon) inv.EquipWeaponToggle();  // drawn again (unless already drawn back)
    }
    return;
  }
  climbHit = true;
  climbY = hit.point.y;
  const Controller& c = *p.controller;
  const bool asked = c.automaticClimb || c.GetInputDown(c.JumpKey);
  // A playing path fails this test, so the climb is not restarted and the branch below moves the
  // hands instead.
  if (hit.gameObject && hit.gameObject->compareTag("Climbable") && asked && pathMaker && !pathMaker->play) {
    equippedbefore = inv.equippedWeapon;
    if (inv.equippedWeapon) inv.EquipWeaponToggle();  // holstered for the climb
    const glm::vec3 position = p.transform().position();
    // Above 1: the body resting on the ground sinks into it by up to the contact slop, which
    // does not make a ledge 1 above the ground higher than 1.
    if (climbY - position.y > 1.0f + kRestingSink && pathMaker->points.size() >= 3 &&
        pathMaker->pointsTime.size() >= 3) {
      climbing = true;
      p.aim = false;
      if (p.playerAnimator) p.playerAnimator->setTrigger("Climb");
      std::vector<glm::vec3>& points = pathMaker->points;
      std::vector<float>& times = pathMaker->pointsTime;
      times[0] = glm::distance(position, points[0]);
      // A ledge at height 2 puts the three way points at heights 0.5, 2.8 and 3.3.
      points[0].y = climbY - 1.5f;
      times[1] = 1.0f;
      points[1].y = climbY + 0.8f;
      points[1].z = 1.0f;
      times[2] = 1.0f;
      points[2].y = climbY + 1.3f;
      points[2].z = 1.0f;
      pathMaker->Play();
    }
  } else if (climbing) {
    climbHandWeight = lerp01(climbHandWeight, 1.0f, 3.0f * dt);
    leftHandClimbTarget = hit.point - t.right() * 0.3f - t.forward() * 0.3f;
    rightHandClimbTarget = hit.point + t.right() * 0.3f - t.forward() * 0.3f;
  }
}

}  // namespace quillon
