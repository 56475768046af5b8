// PlayerBehaviour: movement, ground, gravity, jump, crouch, animator parameters, the ragdoll and
// getting up, and the order in which its parts run (life, climbing and footsteps:
// player_parts.cpp; the weapons and aiming: player_weapons.cpp).
#include "gameplay/player/player_behaviour.h"

#include <algorithm>
#include <cmath>

#include "gameplay/camera/camera_behaviour.h"
#include "gameplay/helpers/scene_helpers.h"
#include "gameplay/input/controller.h"
#include "gameplay/missions/game_manager.h"
#include "gameplay/player/player_animation_listener.h"
#include "gameplay/player/ragdoll_helper.h"
#include "gameplay/weapons/weapon_base.h"
#include "platform/ragdoll.h"
#include "platform/render.h"

namespace quillon {

namespace {

// Drives the player character either as a capsule moved by velocity or as a ragdoll of bone
// bodies, with ToggleRagdoll switching between the two. Life, climbing, footsteps, weapons and
// aiming are separate components that ensureParts attaches and this class runs in a set order.
// start resolves references before initialise resets the state, because the reset works on the
// bones and spine found there. Each update moves the body first and checks the ground afterwards,
// so movement uses the previous frame's ground result. The flags crouch, aim, grounded and
// inMoveState together decide speed, turning, jumping and animation.
float lerp01(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
glm::vec3 flat(glm::vec3 v) { return {v.x, 0.0f, v.z}; }
// Compares the squared length, so vectors shorter than about 1e-6 count as zero; callers test this
// before normalizing, which would divide by zero.
bool isZero(const glm::vec3& v) { return glm::dot(v, v) < 1e-12f; }
ql::GameObject* descendant(ql::Transform& root, std::string_view name) {
  for (ql::Transform* c : root.children()) {
    if (c->gameObject().name() == name) return &c->gameObject();
    if (ql::GameObject* d = descendant(*c, name)) return d;
  }
  return nullptr;
}

// A bone of a rig by name (below root, depth first).
ql::Transform* findBone(ql::Transform& root, std::string_view name) {
  // The last child pushed is visited first, so among bones of the same name this can return a
  // different one than descendant(), which goes through children in order.
  std::vector<ql::Transform*> stack{&root};
  while (!stack.empty()) {
    ql::Transform* t = stack.back();
    stack.pop_back();
    if (t != &root && t->gameObject().name() == name) return t;
    for (ql::Transform* c : t->children()) stack.push_back(c);
  }
  return nullptr;
}

// The part of type T on o, made when missing, pointing back at the character.
template <class T>
void partOf(ql::GameObject& o, PlayerBehaviour& p, ql::Ref<T>& part) {
  if (part) return;
  T* found = o.getComponent<T>();
  if (!found) found = &o.addComponent<T>();
  // A back pointer that is already set is kept.
  if (!found->pB) found->pB = &p;
  part = found;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The parts

void PlayerBehaviour::ensureParts() {
  // Can run repeatedly: a part already held is left alone, which lets awake, start and the
  // accessors below all call it.
  partOf(gameObject(), *this, life_);
  partOf(gameObject(), *this, climb_);
  if (!footsteps_) {
    PlayerFootsteps* f = getComponent<PlayerFootsteps>();
    footsteps_ = f ? f : &gameObject().addComponent<PlayerFootsteps>();
  }
  partOf(gameObject(), *this, inventory_);
  partOf(gameObject(), *this, aim_);
}

PlayerLife& PlayerBehaviour::life() const {
  // Created on demand, so another component may ask for a part before this object has woken; the
  // const_cast is what allows that from a const accessor.
  if (!life_) const_cast<PlayerBehaviour*>(this)->ensureParts();
  return *life_;
}
PlayerClimb& PlayerBehaviour::climber() const {
  if (!climb_) const_cast<PlayerBehaviour*>(this)->ensureParts();
  return *climb_;
}
PlayerFootsteps& PlayerBehaviour::footsteps() const {
  if (!footsteps_) const_cast<PlayerBehaviour*>(this)->ensureParts();
  return *footsteps_;
}
PlayerInventory& PlayerBehaviour::inventory() const {
  if (!inventory_) const_cast<PlayerBehaviour*>(this)->ensureParts();
  return *inventory_;
}
PlayerAim& PlayerBehaviour::aimer() const {
  if (!aim_) const_cast<PlayerBehaviour*>(this)->ensureParts();
  return *aim_;
}

bool PlayerBehaviour::dead() const { return life().dead; }
bool PlayerBehaviour::climbing() const { return climber().climbing; }
bool PlayerBehaviour::currentWeaponReloading() const { return inventory().currentWeaponReloading(); }
void PlayerBehaviour::SwitchfromOther(int numberID) { inventory().SwitchfromOther(numberID); }

// ---------------------------------------------------------------------------------------------

ql::Transform& PlayerBehaviour::turned() const {
  // Turning the model child leaves the object that carries the body unrotated; without such a
  // child the object itself turns.
  return transformToRotate ? transformToRotate->transform() : transform();
}

ql::QueryFilter PlayerBehaviour::selfFilter() const {
  ql::QueryFilter f;
  // Keeps the ground, wall and ceiling casts from hitting the character's own colliders.
  f.skip = &gameObject();
  f.triggers = ql::QueryTriggerInteraction::Ignore;
  return f;
}

void PlayerBehaviour::awake() { ensureParts(); }

void PlayerBehaviour::start() {
  ensureParts();
  if (!rb) rb = getComponent<ql::Rigidbody>();
  if (!capsuleC) capsuleC = getComponent<ql::CapsuleCollider>();
  if (!controller) controller = getComponent<Controller>();
  if (!playerAnimator) playerAnimator = gameObject().getComponentInChildren<ql::Animator>();
  if (!transformToRotate && transform().childCount() > 0) transformToRotate = &transform().child(0)->gameObject();
  if (!cam)
    if (ql::Camera* main = ql::Camera::main()) cam = &main->gameObject();
  if (!cameraBehaviour) cameraBehaviour = getComponent<CameraBehaviour>();
  PlayerAim& a = *aim_;
  if (!a.aimHelper) {
    ql::GameObject& helper = gameObject().createChild("AimHelper");
    helper.transform().localPosition = {0.0f, 1.55f, 0.0f};
    a.aimHelper = &helper;
  }
  if (!a.aimHelperSpine && playerAnimator) a.aimHelperSpine = descendant(playerAnimator->transform(), "Spine");
  if (inventory_->AimButton) inventory_->AimButton->setActive(false);
  // The capsule starts at standing size: growing it from nothing would sink the body into the
  // ground on the first frames.
  if (_capsuleSize <= 0.0f) _capsuleSize = movement.characterHeight;
  // Has to precede the bone loops and initialise(), since it fills boneRb from the rig when the
  // scene left it empty.
  findParts();
  for (const ql::Ref<ql::Rigidbody>& bone : boneRb)
    if (bone && !bone->getComponent<PlayerTouchRelay>())
      bone->gameObject().addComponent<PlayerTouchRelay>().player = this;
  footsteps_->factor = 0.45f;
  initialise();
  // (the colliders riding on a bone without a body of their own, as the feet on the shins, too)
  for (const ql::Ref<ql::Rigidbody>& bone : boneRb)
    if (bone)
      for (ql::Collider* c : bone->gameObject().getComponentsInChildren<ql::Collider>(true))
        if (c != capsuleC.get() && std::find(boneColliders_.begin(), boneColliders_.end(), c) == boneColliders_.end())
          boneColliders_.push_back(c);
  // An animated character keeps its bone bodies and colliders off. This follows the loop above
  // because setBoneBodies() walks the list built there.
  if (!ragdolled()) setBoneBodies(false);
}

void PlayerBehaviour::setBoneBodies(bool on) {
  for (const ql::Ref<ql::Rigidbody>& bone : boneRb)
    if (bone) bone->setEnabled(on);
  for (ql::Collider* c : boneColliders_) c->setEnabled(on);
}

void PlayerBehaviour::findParts() {
  PlayerClimb& climb = *climb_;
  if (!climb.pathMaker) climb.pathMaker = getComponent<TransformPathMaker>();
  // The default path has three points with one second each; points and pointsTime are kept the
  // same length.
  if (!climb.pathMaker) {
    TransformPathMaker& m = gameObject().addComponent<TransformPathMaker>();
    m.points.assign(3, glm::vec3(0.0f));
    m.pointsTime.assign(3, 1.0f);
    climb.pathMaker = &m;
  }
  if (!climb.pathMaker->reference) climb.pathMaker->reference = &turned();
  PlayerFootsteps& steps = *footsteps_;
  if (!steps.audioSource) steps.audioSource = getComponent<ql::AudioSource>();
  if (!steps.audioSource) {
    ql::AudioSource& a = gameObject().addComponent<ql::AudioSource>();
    a.spatialBlend = 1.0f;
    a.minDistance = 2.0f;
    steps.audioSource = &a;
  }
  if (!steps.footStepAudio) steps.footStepAudio = ql::AudioClip::load("footstep_1");
  if (!playerAnimator) return;
  ql::GameObject& model = playerAnimator->gameObject();
  ql::Transform* hipsBone = findBone(model.transform(), "Hips");
  // Such a model gets no feet, animation listener or ragdoll helper here, and without a helper
  // ToggleRagdoll() does nothing.
  if (!hipsBone) return;  // not a humanoid rig
  if (!steps.leftFoot)
    if (ql::Transform* t = findBone(model.transform(), "LeftFoot")) steps.leftFoot = &t->gameObject();
  if (!steps.rightFoot)
    if (ql::Transform* t = findBone(model.transform(), "RightFoot")) steps.rightFoot = &t->gameObject();
  if (!model.getComponent<PlayerAnimationListener>()) model.addComponent<PlayerAnimationListener>();
  if (!ragdollh) ragdollh = model.getComponent<RagdollHelper>();
  if (!ragdollh) ragdollh = &model.addComponent<RagdollHelper>();
  if (!ragdollh->pB) ragdollh->pB = this;
  if (boneRb.empty()) {
    if (ql::RagdollRig* rig = model.getComponent<ql::RagdollRig>())
      for (ql::Rigidbody* b : rig->bodies()) boneRb.emplace_back(b);
  }
  // Remembered now because going limp detaches the hips, and getting up needs the parent to attach
  // them to again.
  if (!hipsParent && hipsBone->parent()) hipsParent = &hipsBone->parent()->gameObject();
}

// Shared by start() and Revive(), so whatever is reset here also returns to its starting value on
// a revival.
void PlayerBehaviour::initialise() {
  rotationAux = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  aim_->reset();
  life_->reset();
  crouch = false;
  inventory_->halfSwitchingWeapons = true;
  // Null without a capsule, in which case groundCheck() leaves friction alone.
  pM_ = capsuleC ? &capsuleC->material() : nullptr;
  // The capsule never touches the character's own bones (nor the colliders riding on them, as
  // the feet on the shins).
  if (capsuleC)
    for (const ql::Ref<ql::Rigidbody>& bone : boneRb) {
      if (!bone) continue;
      for (ql::Collider* c : bone->gameObject().getComponentsInChildren<ql::Collider>(true))
        if (c != capsuleC.get()) ql::physics::ignoreCollision(*capsuleC, *c);
    }
}

bool PlayerBehaviour::ragdolled() const { return ragdollh && ragdollh->ragdolled(); }

bool PlayerBehaviour::animated() const { return !ragdolled(); }

void PlayerBehaviour::update() {
  // Returns early for a dead character, while the ground check, extra gravity, weapon and footstep
  // steps below still run.
  playerMovement();
  groundCheck();
  // Extra gravity on top of the engine's, for a snappier fall.
  if (rb && !rb->isKinematic && !ragdolled()) {
    glm::vec3 v = rb->velocity();
    // Adds 10 units per second squared: a 0.02 s frame takes 0.2 off the vertical velocity.
    v.y -= 10.0f * static_cast<float>(ql::deltaTime());
    rb->setVelocity(v);
  }
  // A carried weapon is never holstered for longer than a frame (also while dead).
  inventory_->keepDrawn();
  footsteps_->step(grounded, climb_->climbing);
}

// The spine is turned after the animator has posed the model; done in update(), the pose would
// overwrite it.
void PlayerBehaviour::lateUpdate() { aim_->spineAim(); }

bool PlayerBehaviour::somethingInFront() const {
  const ql::Transform& t = turned();
  // The ray starts half a unit up and reaches half a unit ahead, so an obstacle lower than its
  // start does not count as blocking.
  return ql::physics::raycast(t.position() + t.up() * 0.5f, t.forward(), nullptr, 0.5f, selfFilter());
}

void PlayerBehaviour::fireAndReload() {
  PlayerInventory& inv = *inventory_;
  // Reads the key as held, so Shoot() is called on each update while it stays down. The controller
  // is used unchecked because playerMovement() has already tested it.
  if (inv.equippedWeapon && inv.currentWeapon && !climb_->climbing && !inv.switchingWeapons &&
      controller->GetInput(controller->ShootKey))
    inv.currentWeapon->Shoot();
}

void PlayerBehaviour::playerMovement() {
  if (life_->dead || !controller || !rb) return;
  const float dt = static_cast<float>(ql::deltaTime());
  // Comes first because it sets inMoveState and currentMovementState for the code below. The axes
  // are read later, so the animator receives those of the previous frame.
  updateAnimatorParameters();
  climb_->check();
  fallCheck();
  // Placed ahead of the inMoveState return: a ragdoll is never in that state and could otherwise
  // not get up.
  getUpCheck();

  xAxis = controller->xAxis;
  yAxis = controller->yAxis;
  if (ragdollh && ragdollh->state == RagdollHelper::RagdollState::blendToAnim && transformToRotate &&
      transformToRotate.get() != &gameObject()) {
    // While the get-up pose blends in, the model slides back onto its parent, closing 40% of the
    // gap in a 0.02 s frame. The character object itself is excluded, since its local position is
    // its place in the world or its parent.
    glm::vec3& p = transformToRotate->transform().localPosition;
    p = glm::mix(p, glm::vec3(0.0f), clamp01(20.0f * dt));
  }
  // Ahead of the return below, so firing does not depend on the locomotion state.
  fireAndReload();
  if (!inMoveState || climb_->climbing) return;

  glm::vec3 forward{0.0f, 0.0f, 1.0f}, right{1.0f, 0.0f, 0.0f};
  if (cam) {
    forward = flat(cam->transform().forward());
    right = flat(cam->transform().right());
  }
  moveAxis = right * xAxis + forward * yAxis;

  if (aim) {
    // Crouched behind the left shoulder the body turns a little to the left of the camera's
    // line, so the crouched pose does not hide the view.
    glm::vec3 facing = forward;
    // Subtracting half the right vector turns the facing about 27 degrees to the left when the
    // camera is level.
    if (crouch && cameraBehaviour && !cameraBehaviour->aimIsRightSide && cam)
      facing = flat(cam->transform().forward() - cam->transform().right() * 0.5f);
    if (!isZero(facing)) rotationAux = ql::lookRotation(glm::normalize(facing));
  }
  const float ease = controller->moveEaseRate();
  ql::Transform& t = turned();
  const glm::quat from = playerAnimator ? playerAnimator->transform().rotation() : t.rotation();
  t.setRotation(glm::slerp(from, rotationAux, clamp01(ease * dt)));
  // Set after the slerp, so a new direction takes effect on the next frame. With no input the last
  // target stays, and the body finishes its turn.
  if (!isZero(moveAxis) && !aim) rotationAux = ql::lookRotation(glm::normalize(moveAxis));

  const Movement& m = movement;
  // The state eases between 0 (crouched), 1 (upright) and 2 (aiming), so the speed changes at the
  // halfway marks: a character going down keeps its upright speed until the value drops below 0.5.
  // Running likewise waits for runKeyPressed to pass 1.5 on its way from 1 to 2.
  float speed = 0.0f;
  if (currentMovementState < 0.5f) speed = m.crouchSpeed;
  else if (currentMovementState < 1.5f) speed = runKeyPressed > 1.5f && !crouch && !aim ? m.runSpeed : m.walkSpeed;
  else if (currentMovementState < 2.5f) speed = m.aimWalkSpeed;

  const bool blocked = somethingInFront();
  // A wall ahead stops the velocity from being driven and freezes the run blend; while aiming,
  // movement goes on so the player can still sidestep or back off.
  if (!blocked || aim) {
    if (!blocked) {
      const bool running = controller->GetInput(controller->RunKey) && !isZero(moveAxis);
      runKeyPressed = lerp01(runKeyPressed, running ? 2.0f : 1.0f, ease * dt);
    }
    if (grounded) {
      // Normalized, so holding both axes is no faster than one, and the camera's pitch, which
      // shortens the flattened vectors, does not slow the walk.
      const glm::vec3 dir = isZero(moveAxis) ? glm::vec3(0.0f) : glm::normalize(moveAxis);
      // The vertical part is kept so gravity is not cancelled. In the air nothing is written, and
      // the jump's momentum carries on.
      rb->setVelocity(dir * speed + glm::vec3(0.0f, rb->velocity().y, 0.0f));
    }
  }
  // Follows the velocity write, which would replace the jump's forward push, and precedes
  // crouchUpdate(): a jump press while crouched is refused here and then only stands the character
  // up.
  Jump();
  crouchUpdate();
  inventory_->weaponHandling();
  aim_->Aim();
}

void PlayerBehaviour::updateAnimatorParameters() {
  const float dt = static_cast<float>(ql::deltaTime());
  // Without an animator (a bare capsule) the character is always in its locomotion state; a
  // ragdoll (animator off) never is.
  inMoveState = !playerAnimator || (!playerAnimator->enabled() && !ragdolled()) ||
                playerAnimator->currentStateInfo(0).isName("Grounded");
  const float target = crouch ? 0.0f : (aim ? 2.0f : 1.0f);
  // Takes the value from before this frame's easing. Both lines sit above the animator check
  // because a bare capsule needs the state for its speed.
  currentMovementState = state_;
  state_ = lerp01(state_, target, 5.0f * dt);
  if (!playerAnimator) return;
  ql::Animator& a = *playerAnimator;
  a.setBool("Grounded", grounded);
  a.setFloat("Speed", runKeyPressed);
  a.setBool("HoldingWeapon", inventory_->equippedWeapon);
  a.setFloat("State", state_);
  const bool blocked = somethingInFront();
  // Eases from the animator's own current value, so no copy of the parameter has to be kept here.
  const auto ease = [&](const char* name, float to, float rate) {
    a.setFloat(name, lerp01(a.getFloat(name), to, rate * dt));
  };
  // (the keys' own response while they move the character)
  const float rate = controller ? controller->moveEaseRate() : 10.0f;
  if (!blocked || aim) {
    // Blocked while aiming, forward input is cut to 0 but backward input passes: 1 becomes 0 and
    // -1 stays -1.
    const float y = blocked ? std::clamp(yAxis, -1.0f, 0.0f) : yAxis;
    // The two axes are capped at 1 before scaling, so a diagonal gives 1 at a walk and 2 at a full
    // run.
    ease("Move", clamp01(std::abs(xAxis) + std::abs(y)) * runKeyPressed, rate);
    ease("AxisX", xAxis, rate);
    ease("AxisY", y, rate);
  } else {
    ease("Move", 0.0f, 5.0f);
    ease("AxisX", 0.0f, 10.0f);
    ease("AxisY", 0.0f, 10.0f);
  }
}

void PlayerBehaviour::fallCheck() {
  // The ragdoll test matters because ToggleRagdoll() on a body already limp would make it get up.
  if (!rb || ragdolled() || !movement.ragdollWhenFall) return;
  if (rb->velocity().y < -15.0f) ToggleRagdoll();
}

void PlayerBehaviour::getUpCheck() {
  if (!ragdolled()) return;
  ql::Rigidbody* h = hips();
  // The character object follows the loose hips so it gets up where the body lies. With the hips
  // still attached, moving the object would carry them along.
  if (h && !h->transform().parent()) transform().setPosition(h->transform().position());
  if (!controller->GetInputDown(controller->JumpKey)) return;
  const glm::vec3 origin = transform().position() + glm::vec3(0.0f, 1.0f, 0.0f);
  // Getting up needs ground below: the sphere starts one unit above the object and travels three
  // down, so a body high in the air stays limp.
  if (ql::physics::sphereCast(origin, 0.2f, {0.0f, -1.0f, 0.0f}, nullptr, 3.0f, selfFilter())) ToggleRagdoll();
}

void PlayerBehaviour::ToggleRagdoll() {
  if (!ragdollh) return;
  ql::Rigidbody* h = hips();
  // A kinematic bone's velocity is the animation's; only a simulated one still tumbling waits.
  if (h && !h->isKinematic && glm::length(h->velocity()) > 1.0f) return;
  const bool wasRagdolled = ragdollh->ragdolled();
  if (!wasRagdolled) {
    PlayerInventory& inv = inventory();
    // The toggle runs only with a weapon drawn; otherwise it would draw one.
    if (inv.equippedWeapon) inv.EquipWeaponToggle();  // holstered
    crouch = aim = false;
    setBoneBodies(true);
    ragdollh->setRagdolled(true);
    if (climber().pathMaker) climber().pathMaker->Reset();
    // Read before the capsule's body is zeroed and made kinematic below, so the bones inherit the
    // motion: a fall at 15 starts them at 22.5.
    const glm::vec3 v = rb ? rb->velocity() : glm::vec3(0.0f);
    if (rb) rb->useGravity = false;
    for (const ql::Ref<ql::Rigidbody>& bone : boneRb) {
      if (!bone) continue;
      bone->isKinematic = false;
      bone->setVelocity(v * 1.5f);
    }
    if (playerAnimator) {
      // Cleared while the animator is still on, so the locomotion blend does not resume with the
      // old movement.
      playerAnimator->setFloat("Move", 0.0f);
      playerAnimator->setEnabled(false);
    }
    if (rb) {
      rb->setVelocity(glm::vec3(0.0f));
      rb->isKinematic = true;
    }
    if (capsuleC) capsuleC->setEnabled(false);
    // Detached so that getUpCheck() can move the character to the hips without dragging the body.
    if (h) h->transform().setParent(nullptr);
    if (cameraParent) cameraParent->transform().setParent(nullptr);
    climber().climbing = false;
    return;
  }
  if (capsuleC) capsuleC->setEnabled(true);
  // Back in the character's hierarchy first, so the get-up's ground queries skip the body.
  if (h && hipsParent) h->transform().setParent(&hipsParent->transform());
  if (cameraParent) cameraParent->transform().setParent(&transform());
  for (const ql::Ref<ql::Rigidbody>& bone : boneRb) {
    if (!bone) continue;
    // The leftover tumble is cleared before the animation takes the bones back.
    bone->setVelocity(glm::vec3(0.0f));
    bone->isKinematic = true;
  }
  ragdollh->setRagdolled(false);
  setBoneBodies(false);
}

void PlayerBehaviour::groundCheck() {
  const glm::vec3 origin = transform().position() + glm::vec3(0.0f, 2.0f, 0.0f);
  // The sphere's centre travels from 2 units above the object to 0.5 below it, so shallow steps
  // and slopes still count as ground.
  grounded = ql::physics::sphereCast(origin, 0.15f, {0.0f, -1.0f, 0.0f}, nullptr, 2.5f, selfFilter());
  if (!pM_) return;
  const bool blending = ragdollh && ragdollh->state == RagdollHelper::RagdollState::blendToAnim;
  // High friction holds a standing or rising character on a slope; with none, movement is not
  // braked and walls do not hold a falling body.
  const float friction = grounded && (isZero(moveAxis) || blending) ? 3.0f : 0.0f;
  pM_->staticFriction = pM_->dynamicFriction = friction;
}

void PlayerBehaviour::Jump() {
  // The animation event "Jump" calls this too, so it still needs the key to go down in the same
  // frame.
  if (!controller || !controller->GetInputDown(controller->JumpKey)) return;
  if (!rb || !grounded || !inMoveState || climbing() || crouch || climber().climbHit || aim || ragdolled() ||
      currentWeaponReloading())
    return;
  if (playerAnimator) playerAnimator->setTrigger("Jump Forward");
  const ql::Transform& t = turned();
  const float jumpForce = movement.jumpForce;
  // Standing still or facing a wall, the jump goes straight up and slightly weaker: a force of 5.5
  // gives 5. Otherwise a forward push of 4 is added.
  if (isZero(moveAxis) || somethingInFront()) rb->setVelocity(t.up() * (jumpForce / 1.1f));
  else rb->setVelocity(t.up() * jumpForce + t.forward() * 4.0f);
}

void PlayerBehaviour::crouchUpdate() {
  if (!controller->canCrouch) return;
  const bool blocked = ql::physics::raycast(transform().position() + glm::vec3(0.0f, 0.5f, 0.0f), {0.0f, 1.0f, 0.0f},
                                            nullptr, 1.4f, selfFilter());
  // Under a low ceiling the key can only crouch, not stand up; the ray reaches 1.9 units above the
  // object.
  if (controller->GetInputDown(controller->CrouchKey)) crouch = blocked || !crouch;
  if (controller->GetInputDown(controller->JumpKey) && crouch && !blocked) crouch = false;
  if (blocked) crouch = true;
  const float dt = static_cast<float>(ql::deltaTime());
  _capsuleSize = lerp01(_capsuleSize, crouch ? movement.crouchHeight : movement.characterHeight, 5.0f * dt);
  if (capsuleC) {
    // Centre and height shrink together to keep the bottom at the feet: size 1 gives 0.9 and 1.8,
    // size 0.5 gives 0.45 and 0.9. The height never goes below the two end caps.
    capsuleC->center = {0.0f, 0.9f * _capsuleSize, 0.0f};
    capsuleC->height = std::max(1.8f * _capsuleSize, 2.0f * capsuleC->radius);
  }
}

// ---------------------------------------------------------------------------------------------
// Life (the part keeps the numbers; death is the character's)

void PlayerBehaviour::Damage(float amount) { life().Damage(amount); }

void PlayerBehaviour::DamageFrom(float amount, const glm::vec3& from) { life().DamageFrom(amount, from); }

void PlayerBehaviour::Die() {
  // Once dead, playerMovement() returns early, so the jump key no longer gets the body up.
  life().markDead();
  if (GameManager::instance) GameManager::instance->OnFailAfter(3.0f);
  // A body that is already limp is left so; toggling it would make it stand.
  if (ragdollh && !ragdollh->ragdolled()) ToggleRagdoll();
}

void PlayerBehaviour::Revive() {
  if (!dead()) return;
  initialise();
  // Refused while the hips still move faster than 1; the character then stays down until the jump
  // key gets it up through getUpCheck().
  ToggleRagdoll();  // a ragdolled body gets up
}

}  // namespace quillon
