// ThirdPersonCharacterTwo.
#include "gameplay/enemies/third_person_character_two.h"

#include <algorithm>
#include <cmath>

#include "platform/render.h"

namespace quillon {

namespace {
float dt() { return static_cast<float>(ql::deltaTime()); }
}  // namespace

void ThirdPersonCharacterTwo::start() {
  m_Rigidbody = getComponent<ql::Rigidbody>();
  m_Animator = gameObject().getComponentInChildren<ql::Animator>();
  m_Capsule = getComponent<ql::CapsuleCollider>();
  m_AudioSource = getComponent<ql::AudioSource>();
  if (ql::CapsuleCollider* c = m_Capsule.get()) {
    // The standing size is the reference for both crouching and standing up again, so neither
    // depends on the collider's current size.
    m_CapsuleHeight = c->height;
    m_CapsuleCenter = c->center;
  }
  m_StepCycle = 0.0f;
  m_NextStep = 0.0f;
  // Physics may not tip the body over; Move and UpdateRotation turn it through the transform.
  if (ql::Rigidbody* rb = m_Rigidbody.get()) rb->constraints |= ql::kFreezeRotation;
  // Jumping and falling overwrite m_GroundCheckDistance, so the configured length is kept here to
  // be restored.
  m_OrigGroundCheckDistance = m_GroundCheckDistance;
}

// Takes a world-space vector and works in the character's own space. The ground check runs first
// because the projection needs its normal and the branch below its result. The crouch and animator
// steps come after the jump, which may clear m_IsGrounded.
void ThirdPersonCharacterTwo::Move(glm::vec3 move, bool crouch, bool jump) {
  // Only longer vectors are shortened, so a partial input still gives a slower gait.
  if (glm::length(move) > 1.0f) move = glm::normalize(move);
  move = transform().inverseTransformDirection(move);
  CheckGroundStatus();
  // Onto the ground plane.
  move = move - m_GroundNormal * glm::dot(move, m_GroundNormal);
  // The angle is in radians: straight ahead gives 0, directly right about 1.57. A zero vector also
  // gives 0, so no input means no turn.
  m_TurnAmount = std::atan2(move.x, move.z);
  m_ForwardAmount = move.z;
  // A forward amount of 0.5 gives 270 with the default speeds; moving backward is clamped to the
  // stationary speed.
  const float turnSpeed =
      m_StationaryTurnSpeed + (m_MovingTurnSpeed - m_StationaryTurnSpeed) * std::clamp(m_ForwardAmount, 0.0f, 1.0f);
  transform().rotate({0.0f, m_TurnAmount * turnSpeed * dt(), 0.0f});
  if (m_IsGrounded) {
    HandleGroundedMovement(crouch, jump);
  } else {
    HandleAirborneMovement();
  }
  ScaleCapsuleForCrouching(crouch);
  PreventStandingInLowHeadroom();
  UpdateAnimator(move);
  m_PrevAngle = transform().eulerAngles().y;
}

void ThirdPersonCharacterTwo::CheckGroundStatus() {
  ql::RaycastHit hit;
  ql::QueryFilter filter;
  filter.layerMask = GroundLayer;
  filter.skip = &gameObject();
  // Starts slightly above the feet so that the ray does not begin inside the ground.
  const glm::vec3 from = transform().position() + glm::vec3(0, 0.1f, 0);
  if (ql::physics::raycast(from, {0, -1, 0}, &hit, m_GroundCheckDistance, filter)) {
    m_GroundNormal = hit.normal;
    m_IsGrounded = true;
    if (ql::Animator* a = m_Animator.get()) a->applyRootMotion = true;
  } else {
    m_IsGrounded = false;
    // In the air the projection in Move falls back to the plain horizontal plane.
    m_GroundNormal = {0, 1, 0};
    if (ql::Animator* a = m_Animator.get()) a->applyRootMotion = false;
  }
}

void ThirdPersonCharacterTwo::HandleGroundedMovement(bool crouch, bool jump) {
  const ql::Animator* a = m_Animator.get();
  // Without an animator there is no state to wait for, so the jump is allowed.
  const bool inGrounded = !a || a->currentStateInfo(0).isName("Grounded");
  if (jump && !crouch && inGrounded) {
    if (ql::Rigidbody* rb = m_Rigidbody.get()) {
      const glm::vec3 v = rb->velocity();
      // The vertical speed is replaced, not added to, so each jump starts equally fast; the
      // horizontal speed carries over.
      rb->setVelocity({v.x, m_JumpPower, v.z});
    }
    m_IsGrounded = false;
    if (ql::Animator* an = m_Animator.get()) an->applyRootMotion = false;
    m_GroundCheckDistance = 0.1f;
  }
}

void ThirdPersonCharacterTwo::HandleAirborneMovement() {
  ql::Rigidbody* rb = m_Rigidbody.get();
  if (!rb) return;
  const glm::vec3 g = ql::physics::gravity();
  // Subtracting g leaves only the part beyond normal gravity: with a multiplier of 2 and g at
  // -9.81, another -9.81 is added.
  rb->addForce(g * m_GravityMultiplier - g, ql::ForceMode::Acceleration);
  // While rising, the 0.01 ray ends above the feet, so the ground just left cannot end the jump.
  // Falling brings back the configured length.
  m_GroundCheckDistance = rb->velocity().y < 0 ? m_OrigGroundCheckDistance : 0.01f;
}

bool ThirdPersonCharacterTwo::headBlocked() const {
  const ql::CapsuleCollider* c = m_Capsule.get();
  if (!c) return false;
  ql::QueryFilter filter;
  filter.layerMask = HeadLayer;
  filter.triggers = ql::QueryTriggerInteraction::Ignore;
  filter.skip = &gameObject();
  const float r = c->radius * k_Half;
  const glm::vec3 from = transform().position() + glm::vec3(0, 1, 0) * r;
  // Uses the standing height even while crouched, since the question is whether there is room to
  // stand. The sphere's centre starts at r and travels up to exactly that height.
  return ql::physics::sphereCast(from, r, {0, 1, 0}, nullptr, m_CapsuleHeight - r, filter);
}

void ThirdPersonCharacterTwo::ScaleCapsuleForCrouching(bool crouch) {
  ql::CapsuleCollider* c = m_Capsule.get();
  if (!c) return;
  if (m_IsGrounded && crouch) {
    if (m_Crouching) return;
    // Computed from the saved size, so repeated crouches cannot keep halving the capsule: 2.0
    // becomes 1.0 each time.
    c->height = m_CapsuleHeight * k_Half;
    c->center = m_CapsuleCenter * k_Half;
    m_Crouching = true;
  } else {
    // Letting go of crouch, or leaving the ground, restores the full capsule only when nothing is
    // overhead.
    if (headBlocked()) {
      m_Crouching = true;
      return;
    }
    c->height = m_CapsuleHeight;
    c->center = m_CapsuleCenter;
    m_Crouching = false;
  }
}

void ThirdPersonCharacterTwo::PreventStandingInLowHeadroom() {
  if (!m_Crouching && headBlocked()) m_Crouching = true;
}

void ThirdPersonCharacterTwo::damped(const char* name, float target, float damp) {
  ql::Animator* a = m_Animator.get();
  if (!a) return;
  // The share of the gap closed this frame: at 60 frames per second and a damp of 0.1 it is about
  // 0.17. The clamp stops a long frame from overshooting, and a damp of zero jumps straight to the
  // target.
  const float k = damp > 0 ? std::clamp(dt() / damp, 0.0f, 1.0f) : 1.0f;
  const float now = a->getFloat(name);
  a->setFloat(name, now + (target - now) * k);
}

void ThirdPersonCharacterTwo::UpdateAnimator(const glm::vec3& move) {
  ql::Animator* a = m_Animator.get();
  if (a) {
    damped("Forward", m_ForwardAmount, 0.1f);
    damped("Turn", m_TurnAmount, 0.1f);
    a->setBool("Crouch", m_Crouching);
    a->setBool("OnGround", m_IsGrounded);
    if (!m_IsGrounded) {
      if (const ql::Rigidbody* rb = m_Rigidbody.get()) a->setFloat("Jump", rb->velocity().y);
    }
    if (m_IsGrounded) {
      // The fraction of the offset cycle picks the leg: a time of 1.2 plus 0.2 gives 0.4 and +1,
      // while 1.45 gives 0.65 and -1. Scaling by the forward amount makes it 0 when standing.
      const float t = a->currentStateInfo(0).normalizedTime + m_RunCycleLegOffset;
      const float leg = (t - std::floor(t)) < k_Half ? 1.0f : -1.0f;
      a->setFloat("JumpLeg", leg * m_ForwardAmount);
    }
    // The multiplier applies only while moving on the ground; idle and airborne clips play at
    // normal speed.
    a->speed = m_IsGrounded && glm::length(move) > 0 ? m_AnimSpeedMultiplier : 1.0f;
  }
  if (!m_Crouching) ProgressStepCycle(glm::length(move));
}

void ThirdPersonCharacterTwo::ProgressStepCycle(float speed) {
  const ql::Rigidbody* rb = m_Rigidbody.get();
  if (!rb || glm::length(rb->velocity()) <= 0.0f) return;
  // The speed passed in is the length of the move vector, at most about 1, and each call counts as
  // one fixed step. With a step of 0.02 and full input, a footstep falls due about every 25 calls.
  m_StepCycle += static_cast<float>(engine().time().fixedDeltaTime) * speed;
  if (m_StepCycle <= m_NextStep) return;
  // Moved on before the sound checks, so a muted or airborne step is used up rather than played
  // late.
  m_NextStep = m_StepCycle + m_StepInterval;
  if (!footsSoundActive || !m_IsGrounded || m_FootstepSounds.size() < 2) return;
  // Slot 0 holds the clip played last and is left out of the draw, which is why at least two clips
  // are needed.
  const int n = ql::random().range(1, static_cast<int>(m_FootstepSounds.size()));
  const auto i = static_cast<std::size_t>(n);
  if (ql::AudioSource* s = m_AudioSource.get()) s->playOneShot(m_FootstepSounds[i]);
  // Not the same clip twice in a row.
  std::swap(m_FootstepSounds[i], m_FootstepSounds[0]);
}

void ThirdPersonCharacterTwo::lateUpdate() {
  ql::Rigidbody* rb = m_Rigidbody.get();
  // Airborne bodies keep their momentum, and a frame without elapsed time would divide by zero
  // below.
  if (!rb || !m_IsGrounded || dt() <= 0) return;
  // What the locomotion clips' root would have travelled this frame.
  const glm::vec3 delta = transform().forward() * (m_ForwardAmount * kRootSpeed * dt());
  glm::vec3 v = delta * m_MoveSpeedMultiplier / dt();
  // Keeps gravity's effect, since the computed movement follows the character's forward only.
  v.y = rb->velocity().y;
  rb->setVelocity(v);
}

void ThirdPersonCharacterTwo::InRangeEnemy() {
  if (ql::Animator* a = m_Animator.get()) a->setBool("Engaged", true);
}

void ThirdPersonCharacterTwo::OutOfEnemyRange() {
  if (ql::Animator* a = m_Animator.get()) a->setBool("Engaged", false);
}

void ThirdPersonCharacterTwo::UpdateRotation() {
  const ql::Camera* cam = ql::Camera::main();
  if (!cam) return;
  const glm::vec3 e = transform().eulerAngles();
  const float target = cam->transform().eulerAngles().y;
  float diff = std::fmod(target - e.y, 360.0f);
  // Takes the shorter way round: from 350 to 10 the difference is -340, which becomes +20. At 60
  // frames per second a tenth of it is turned this frame.
  if (diff > 180.0f) diff -= 360.0f;
  if (diff < -180.0f) diff += 360.0f;
  const float k = std::clamp(6.0f * dt(), 0.0f, 1.0f);
  transform().setEulerAngles({e.x, e.y + diff * k, e.z});
}

}  // namespace quillon
