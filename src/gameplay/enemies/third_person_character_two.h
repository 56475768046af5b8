// ThirdPersonCharacterTwo: a character mover driven by a move vector (Move): ground check by a
// ray, turning at a speed between the stationary and moving turn speeds, jumping from the
// "Grounded" state, extra gravity in the air, the half-height crouch capsule kept while the
// head is blocked, the animator's "Forward", "Turn", "Crouch", "OnGround", "Jump", "JumpLeg",
// footsteps on a step cycle, and the body's velocity after the animation pass.
//
// The game's enemies walk on their navigation agents and do not use it. Root motion is not
// applied by the animator, so the step after animation moves the body as the locomotion clips
// would: along the character's forward at m_ForwardAmount x kRootSpeed (the run gait at a full
// move vector) x m_MoveSpeedMultiplier, keeping its vertical velocity.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/runtime.h"

namespace quillon {

class ThirdPersonCharacterTwo : public ql::Behaviour {
 public:
  static constexpr float k_Half = 0.5f;
  static constexpr float kRootSpeed = 3.6f;  // m/s of the run clip at "Forward" 1

  float m_MovingTurnSpeed = 360.0f;
  float m_StationaryTurnSpeed = 180.0f;
  float m_JumpPower = 12.0f;
  float m_GravityMultiplier = 2.0f;
  float m_RunCycleLegOffset = 0.2f;
  float m_MoveSpeedMultiplier = 1.0f;
  float m_AnimSpeedMultiplier = 1.0f;
  float m_GroundCheckDistance = 0.1f;

  ql::Ref<ql::Rigidbody> m_Rigidbody;
  ql::Ref<ql::Animator> m_Animator;
  ql::Ref<ql::CapsuleCollider> m_Capsule;
  ql::Ref<ql::AudioSource> m_AudioSource;
  bool m_IsGrounded = false;
  float m_OrigGroundCheckDistance = 0.1f;
  float m_TurnAmount = 0.0f;
  float m_ForwardAmount = 0.0f;
  glm::vec3 m_GroundNormal{0.0f, 1.0f, 0.0f};
  float m_CapsuleHeight = 0.0f;
  glm::vec3 m_CapsuleCenter{0.0f};
  bool m_Crouching = false;

  float m_StepInterval = 0.5f;
  bool footsSoundActive = false;
  std::vector<ql::AudioClipPtr> m_FootstepSounds;
  float m_StepCycle = 0.0f;
  float m_NextStep = 0.0f;
  bool m_Jumping = false;
  float m_Yaw = 0.0f;
  int GroundLayer = ql::kAllLayers;
  int HeadLayer = ql::kAllLayers;
  float m_PrevAngle = 0.0f;

  void start() override;
  void lateUpdate() override;  // the step after the animation pass

  void Move(glm::vec3 move, bool crouch, bool jump);
  void InRangeEnemy();
  void OutOfEnemyRange();
  void UpdateRotation();

 private:
  void CheckGroundStatus();
  void HandleGroundedMovement(bool crouch, bool jump);
  void HandleAirborneMovement();
  void ScaleCapsuleForCrouching(bool crouch);
  void PreventStandingInLowHeadroom();
  void UpdateAnimator(const glm::vec3& move);
  void ProgressStepCycle(float speed);
  bool headBlocked() const;
  // A value eased toward its target over about damp seconds (the animator's damped floats).
  void damped(const char* name, float target, float damp);
};

}  // namespace quillon
