// PlayerBehaviour: movement, ground, gravity, jump, crouch, animator parameters, life.
#include "gameplay/player/player_behaviour.h"

#include <algorithm>
#include <cmath>

#include "gameplay/camera/camera_behaviour.h"
#include "gameplay/input/controller.h"
#include "gameplay/missions/game_manager.h"
#include "platform/render.h"

namespace {

float lerp01(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
glm::vec3 flat(glm::vec3 v) { return {v.x, 0.0f, v.z}; }
bool isZero(const glm::vec3& v) { return glm::dot(v, v) < 1e-12f; }
ql::GameObject* descendant(ql::Transform& root, std::string_view name) {
  for (ql::Transform* c : root.children()) {
    if (c->gameObject().name() == name) return &c->gameObject();
    if (ql::GameObject* d = descendant(*c, name)) return d;
  }
  return nullptr;
}

}  // namespace

ql::Transform& PlayerBehaviour::turned() const {
  return transformToRotate ? transformToRotate->transform() : transform();
}

ql::QueryFilter PlayerBehaviour::selfFilter() const {
  ql::QueryFilter f;
  f.skip = &gameObject();
  f.triggers = ql::QueryTriggerInteraction::Ignore;
  return f;
}

void PlayerBehaviour::start() {
  if (!rb) rb = getComponent<ql::Rigidbody>();
  if (!capsuleC) capsuleC = getComponent<ql::CapsuleCollider>();
  if (!controller) controller = getComponent<Controller>();
  if (!playerAnimator) playerAnimator = gameObject().getComponentInChildren<ql::Animator>();
  if (!transformToRotate && transform().childCount() > 0) transformToRotate = &transform().child(0)->gameObject();
  if (!cam)
    if (ql::Camera* main = ql::Camera::main()) cam = &main->gameObject();
  if (!cameraBehaviour) cameraBehaviour = getComponent<CameraBehaviour>();
  if (!aimHelper) {
    ql::GameObject& helper = gameObject().createChild("AimHelper");
    helper.transform().localPosition = {0.0f, 1.55f, 0.0f};
    aimHelper = &helper;
  }
  if (!aimHelperSpine && playerAnimator) aimHelperSpine = descendant(playerAnimator->transform(), "Spine");
  if (AimButton) AimButton->setActive(false);
  // The capsule starts at standing size: growing it from nothing would sink the body into the
  // ground on the first frames.
  if (_capsuleSize <= 0.0f) _capsuleSize = characterHeight;
  initialise();
}

void PlayerBehaviour::initialise() {
  rotationAux = aimRotationAux = aimRotationSpineAux = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  if (aimHelperSpine) startSpineRot = aimHelperSpine->transform().rotation();
  life = MaxLife;
  UpdateLifeBar();
  dead = crouch = false;
  halfSwitchingWeapons = true;
  pM_ = capsuleC ? &capsuleC->material() : nullptr;
}

void PlayerBehaviour::update() {
  playerMovement();
  groundCheck();
  // Extra gravity on top of the engine's, for a snappier fall.
  if (rb && !rb->isKinematic) {
    glm::vec3 v = rb->velocity();
    v.y -= 10.0f * static_cast<float>(ql::deltaTime());
    rb->setVelocity(v);
  }
  // A carried weapon is never holstered for longer than a frame (also while dead).
  if (!equippedWeapon && !weapons.empty()) {
    EquipWeaponToggle();
    if (AimButton) AimButton->setActive(true);
  }
}

bool PlayerBehaviour::somethingInFront() const {
  const ql::Transform& t = turned();
  return ql::physics::raycast(t.position() + t.up() * 0.5f, t.forward(), nullptr, 0.5f, selfFilter());
}

void PlayerBehaviour::playerMovement() {
  if (dead || !controller || !rb) return;
  const float dt = static_cast<float>(ql::deltaTime());
  updateAnimatorParameters();
  checkClimbHeight();

  xAxis = controller->xAxis;
  yAxis = controller->yAxis;
  fireAndReload();
  if (!inMoveState || climbing) return;

  glm::vec3 forward{0.0f, 0.0f, 1.0f}, right{1.0f, 0.0f, 0.0f};
  if (cam) {
    forward = flat(cam->transform().forward());
    right = flat(cam->transform().right());
  }
  moveAxis = right * xAxis + forward * yAxis;

  if (aim && !isZero(forward)) rotationAux = ql::lookRotation(glm::normalize(forward));
  ql::Transform& t = turned();
  const glm::quat from = playerAnimator ? playerAnimator->transform().rotation() : t.rotation();
  t.setRotation(glm::slerp(from, rotationAux, clamp01(10.0f * dt)));
  if (!isZero(moveAxis) && !aim) rotationAux = ql::lookRotation(glm::normalize(moveAxis));

  float speed = 0.0f;
  if (currentMovementState < 0.5f)
    speed = crouchSpeed;
  else if (currentMovementState < 1.5f)
    speed = runKeyPressed > 1.5f && !crouch && !aim ? runSpeed : walkSpeed;
  else if (currentMovementState < 2.5f)
    speed = aimWalkSpeed;

  const bool blocked = somethingInFront();
  if (!blocked || aim) {
    if (!blocked) {
      const bool running = controller->GetInput(controller->RunKey) && !isZero(moveAxis);
      runKeyPressed = lerp01(runKeyPressed, running ? 2.0f : 1.0f, 10.0f * dt);
    }
    if (grounded) {
      const glm::vec3 dir = isZero(moveAxis) ? glm::vec3(0.0f) : glm::normalize(moveAxis);
      rb->setVelocity(dir * speed + glm::vec3(0.0f, rb->velocity().y, 0.0f));
    }
  }
  if (controller->GetInputDown(controller->JumpKey)) Jump();
  crouchUpdate();
  weaponHandling();
  Aim();
}

void PlayerBehaviour::updateAnimatorParameters() {
  const float dt = static_cast<float>(ql::deltaTime());
  // Without an animator (a bare capsule) the character is always in its locomotion state.
  inMoveState = !playerAnimator || !playerAnimator->enabled() || playerAnimator->currentStateInfo(0).isName("Grounded");
  const float target = crouch ? 0.0f : (aim ? 2.0f : 1.0f);
  currentMovementState = state_;
  state_ = lerp01(state_, target, 5.0f * dt);
  if (!playerAnimator) return;
  ql::Animator& a = *playerAnimator;
  a.setBool("Grounded", grounded);
  a.setFloat("Speed", runKeyPressed);
  a.setBool("HoldingWeapon", equippedWeapon);
  a.setFloat("State", state_);
  const bool blocked = somethingInFront();
  const auto ease = [&](const char* name, float to, float rate) { a.setFloat(name, lerp01(a.getFloat(name), to, rate * dt)); };
  if (!blocked || aim) {
    const float y = blocked ? std::clamp(yAxis, -1.0f, 0.0f) : yAxis;
    ease("Move", clamp01(std::abs(xAxis) + std::abs(y)) * runKeyPressed, 10.0f);
    ease("AxisX", xAxis, 10.0f);
    ease("AxisY", y, 10.0f);
  } else {
    ease("Move", 0.0f, 5.0f);
    ease("AxisX", 0.0f, 10.0f);
    ease("AxisY", 0.0f, 10.0f);
  }
}

void PlayerBehaviour::checkClimbHeight() {
  const ql::Transform& t = turned();
  const glm::vec3 origin = transform().position() + t.forward() * 0.45f + t.up() * (2.1f * characterHeight);
  ql::RaycastHit hit;
  if (ql::physics::raycast(origin, {0.0f, -1.0f, 0.0f}, &hit, 1.8f, selfFilter()) && !currentWeaponReloading()) {
    climbHit = true;
  } else {
    climbHit = climbing = false;
  }
}

void PlayerBehaviour::groundCheck() {
  const glm::vec3 origin = transform().position() + glm::vec3(0.0f, 2.0f, 0.0f);
  grounded = ql::physics::sphereCast(origin, 0.15f, {0.0f, -1.0f, 0.0f}, nullptr, 2.5f, selfFilter());
  if (!pM_) return;
  const float friction = grounded && isZero(moveAxis) ? 3.0f : 0.0f;
  pM_->staticFriction = pM_->dynamicFriction = friction;
}

void PlayerBehaviour::Jump() {
  if (!rb || !grounded || !inMoveState || climbing || crouch || climbHit || aim || currentWeaponReloading()) return;
  if (playerAnimator) playerAnimator->setTrigger("Jump Forward");
  const ql::Transform& t = turned();
  if (isZero(moveAxis) || somethingInFront())
    rb->setVelocity(t.up() * (jumpForce / 1.1f));
  else
    rb->setVelocity(t.up() * jumpForce + t.forward() * 4.0f);
}

void PlayerBehaviour::crouchUpdate() {
  if (!controller->canCrouch) return;
  const bool blocked =
      ql::physics::raycast(transform().position() + glm::vec3(0.0f, 0.5f, 0.0f), {0.0f, 1.0f, 0.0f}, nullptr, 1.4f, selfFilter());
  if (controller->GetInputDown(controller->CrouchKey)) crouch = blocked || !crouch;
  if (controller->GetInputDown(controller->JumpKey) && crouch && !blocked) crouch = false;
  if (blocked) crouch = true;
  const float dt = static_cast<float>(ql::deltaTime());
  _capsuleSize = lerp01(_capsuleSize, crouch ? crouchHeight : characterHeight, 5.0f * dt);
  if (capsuleC) {
    capsuleC->center = {0.0f, 0.9f * _capsuleSize, 0.0f};
    capsuleC->height = std::max(1.8f * _capsuleSize, 2.0f * capsuleC->radius);
  }
}

void PlayerBehaviour::Damage(float amount) {
  if (dead) return;
  life -= amount;
  UpdateLifeBar();
  if (life <= 0.0f) Die();
}

void PlayerBehaviour::Die() {
  dead = true;
  life = 0.0f;
  UpdateLifeBar();
  if (GameManager::instance) GameManager::instance->OnFailAfter(3.0f);
}

void PlayerBehaviour::Revive() {
  if (!dead) return;
  initialise();
}

void PlayerBehaviour::UpdateLifeBar() {
  if (LifeBar && MaxLife > 0.0f) LifeBar->fillAmount = clamp01(life / MaxLife);
}
