// IKControl: on the character model, in the animator's IK pass: the head looks along the aim
// (or the camera), and while a weapon is drawn the right hand, and the left when the weapon
// says so, hold its grips.
#pragma once

#include <glm/glm.hpp>

#include "platform/animation.h"
#include "platform/engine.h"

namespace quillon {

class PlayerBehaviour;

class IKControl : public ql::Behaviour {
 public:
  ql::Ref<PlayerBehaviour> pB;                      // default: the PlayerBehaviour above this object
  ql::Ref<ql::Animator> animator;                   // default: the animator on this object
  glm::vec3 rightHandPos{0.0f}, leftHandPos{0.0f};  // hand targets while unarmed
  float rightHandWeight = 0.0f, lookAtWeight = 0.0f, leftHandWeight = 0.0f;
  bool useleftHand = true;       // not read: the weapon's usingLeftHand decides
  ql::Ref<ql::GameObject> head;  // default: the rig's "Head" bone

  void start() override;
  void onAnimatorIK(int layer) override;

  void LerpHandWeight(float to, float t);
  void LerpRightHandWeight(float to, float t);
  void LerpLookAtWeight(float to, float t);
};

}  // namespace quillon
