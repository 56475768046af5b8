// IKControl: the hand and look IK of the player character.
#include "gameplay/player/ik_control.h"

#include <algorithm>

#include "gameplay/player/player_behaviour.h"
#include "gameplay/weapons/weapon_base.h"

namespace quillon {

namespace {
// Each IK pass eases the look weight, aims the head, then either pins the hands to the drawn
// weapon's grips or releases them. The weights are kept between passes so the easing can continue,
// and start fills the references the pass needs; without an animator or a player the pass does
// nothing.
float toward(float from, float to, float t) { return from + (to - from) * std::clamp(t, 0.0f, 1.0f); }
}  // namespace

void IKControl::start() {
  if (!pB) pB = gameObject().getComponentInParent<PlayerBehaviour>();
  if (!animator) animator = getComponent<ql::Animator>();
  // Needs the animator found just above; on a rig without a "Head" bone, head stays empty and no
  // look position is set.
  if (!head && animator)
    if (ql::Transform* h = animator->boneTransform("Head")) head = &h->gameObject();
}

void IKControl::LerpHandWeight(float to, float t) {
  // t is a rate per second: at 5 and a 0.02 s frame, the weight covers a tenth of the remaining
  // distance.
  leftHandWeight = toward(leftHandWeight, to, t * static_cast<float>(ql::deltaTime()));
}
void IKControl::LerpRightHandWeight(float to, float t) {
  rightHandWeight = toward(rightHandWeight, to, t * static_cast<float>(ql::deltaTime()));
}
void IKControl::LerpLookAtWeight(float to, float t) {
  lookAtWeight = toward(lookAtWeight, to, t * static_cast<float>(ql::deltaTime()));
}

void IKControl::onAnimatorIK(int /*layer*/) {
  if (!animator || !pB) return;
  ql::Animator& a = *animator;
  const PlayerBehaviour& p = *pB;
  LerpLookAtWeight(p.inMoveState ? 0.5f : 0.0f, 5.0f);
  if (head) {
    // The look target lies one unit from the head along this direction; world +z serves when there
    // is neither an aim helper in use nor a camera.
    glm::vec3 along{0.0f, 0.0f, 1.0f};
    if (p.aim && p.aimer().aimHelper) along = p.aimer().aimHelper->transform().forward();
    else if (p.cam) along = p.cam->transform().forward();
    a.setLookAtPosition(head->transform().position() + along);
  }
  a.setLookAtWeight(lookAtWeight);
  using G = ql::AvatarIKGoal;
  if (p.inventory().equippedWeapon && p.inventory().currentWeapon) {
    // Switched without easing, so the left hand lets go at once when the weapon does not use it.
    leftHandWeight = p.inventory().currentWeapon->usingLeftHand ? 1.0f : 0.0f;
    LerpRightHandWeight(1.0f, 5.0f);
    a.setIKPositionWeight(G::RightHand, 1.0f);
    a.setIKRotationWeight(G::RightHand, 1.0f);
    if (p.inventory().rightHandInWeapon) {
      a.setIKPosition(G::RightHand, p.inventory().rightHandInWeapon->transform().position());
      a.setIKRotation(G::RightHand, p.inventory().rightHandInWeapon->transform().rotation());
    }
    a.setIKPositionWeight(G::LeftHand, leftHandWeight);
    a.setIKRotationWeight(G::LeftHand, leftHandWeight);
    if (p.inventory().leftHandInWeapon) {
      a.setIKPosition(G::LeftHand, p.inventory().leftHandInWeapon->transform().position());
      a.setIKRotation(G::LeftHand, p.inventory().leftHandInWeapon->transform().rotation());
    }
  } else {
    // At weight 0 the animation alone poses the hands, so the resting positions set here do not
    // pull on them.
    leftHandWeight = rightHandWeight = 0.0f;
    a.setIKPositionWeight(G::RightHand, 0.0f);
    a.setIKRotationWeight(G::RightHand, 0.0f);
    a.setIKPosition(G::RightHand, rightHandPos);
    a.setIKPositionWeight(G::LeftHand, 0.0f);
    a.setIKRotationWeight(G::LeftHand, 0.0f);
    a.setIKPosition(G::LeftHand, leftHandPos);
  }
}

}  // namespace quillon
