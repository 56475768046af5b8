// The physics components: bodies, colliders and joints joining and leaving their world, and
// the body's velocity and force calls.
#include <algorithm>

#include "platform/physics/world_impl.h"

namespace ql {

// =============================================================================================
// Collider

Collider::Collider() = default;
// world_ is set by PhysicsWorld::add and cleared by remove, so removing here after onDisable or
// onDestroy has already done it does nothing. The world's own destructor clears it too, so a
// collider that outlives its world does not call into it.
Collider::~Collider() {
  if (world_) world_->remove(*this);
}

// Registers only; the Bullet shape is built at the next sync. The id given on the first add is
// kept through disabling, so ignore pairs still hold when the collider comes back.
void Collider::onEnable() { PhysicsWorld::of(engine()).add(*this); }
void Collider::onDisable() {
  if (world_) world_->remove(*this);
}
void Collider::onDestroy() {
  if (world_) world_->remove(*this);
}

// The first call swaps the shared material for a private copy, or a default one if there was none,
// so edits through the reference leave other colliders' material alone. Later calls return the
// same copy.
PhysicMaterial& Collider::material() {
  if (!ownMaterial_) {
    sharedMaterial = std::make_shared<PhysicMaterial>(sharedMaterial ? *sharedMaterial : PhysicMaterial{});
    sharedMaterial->name += " (Instance)";
    ownMaterial_ = true;
  }
  return *sharedMaterial;
}

// Set when syncColliders puts the shape into a body's compound. It is null before that, and also
// for triggers and meshes, which are Bullet objects of their own even while they move with a body.
Rigidbody* Collider::attachedRigidbody() const { return binding_ ? binding_->body : nullptr; }

namespace {
void boundsOf(const Collider::Binding* b, glm::vec3& lo, glm::vec3& hi) {
  // Without a shape or a pose both corners stay at the world origin, giving an empty box.
  lo = hi = glm::vec3(0.0f);
  if (!b || !b->shape) return;
  btTransform pose;
  if (b->object) {
    pose = b->object->getWorldTransform();
  } else if (b->body && b->body->binding() && b->body->binding()->body) {
    const Rigidbody::Binding& bb = *b->body->binding();
    // Bullet's body pose is the object's pose times offset, so the inverse takes it back to the
    // object before local places the shape. For a lone collider offset equals local and the two
    // cancel.
    pose = bb.body->getWorldTransform() * bb.offset.inverse() * b->local;
  } else {
    return;
  }
  btVector3 mn, mx;
  b->shape->getAabb(pose, mn, mx);
  lo = gl(mn);
  hi = gl(mx);
}
}  // namespace

// Uses the pose Bullet holds and does not sync, so a transform moved since the last sync is not
// seen yet.
glm::vec3 Collider::boundsMin() const {
  glm::vec3 lo, hi;
  boundsOf(binding_.get(), lo, hi);
  return lo;
}
glm::vec3 Collider::boundsMax() const {
  glm::vec3 lo, hi;
  boundsOf(binding_.get(), lo, hi);
  return hi;
}

// =============================================================================================
// Rigidbody

Rigidbody::Rigidbody() = default;
// Removal also detaches the body's colliders and lets go of its joints' constraints, so it has to
// happen while this object still exists.
Rigidbody::~Rigidbody() {
  if (world_) world_->remove(*this);
}

void Rigidbody::onEnable() { PhysicsWorld::of(engine()).add(*this); }
void Rigidbody::onDisable() {
  if (world_) world_->remove(*this);
}
void Rigidbody::onDestroy() {
  if (world_) world_->remove(*this);
}

namespace {
// The Bullet body with the component's fields applied, or nullptr before it joined a world.
btRigidBody* live(Rigidbody& b, PhysicsWorld* world) {
  if (!world || !b.binding()) return nullptr;
  // Creates the Bullet body if there is none and applies changed fields first, so a mass or
  // isKinematic set just before a force call already counts.
  world->refresh(b);
  return b.binding()->body.get();
}
// Changes nothing, so the const getters can use it; it gives nullptr between joining the world and
// the first refresh.
const btRigidBody* peek(const Rigidbody& b) { return b.binding() ? b.binding()->body.get() : nullptr; }
}  // namespace

glm::vec3 Rigidbody::velocity() const {
  const btRigidBody* rb = peek(*this);
  // remove copies Bullet's last velocities into the pending fields, so a disabled body still
  // reports the speed it had.
  return rb ? gl(rb->getLinearVelocity()) : pendingVelocity_;
}

void Rigidbody::setVelocity(const glm::vec3& v) {
  if (btRigidBody* rb = live(*this, world_)) {
    rb->setLinearVelocity(bt(v));
    // Bullet does not wake a body when its velocity is set. A zero velocity leaves a sleeping body
    // asleep.
    if (glm::length(v) > 0) rb->activate(true);
  } else {
    // Handed to Bullet when refresh creates the body.
    pendingVelocity_ = v;
  }
}

glm::vec3 Rigidbody::angularVelocity() const {
  const btRigidBody* rb = peek(*this);
  return rb ? gl(rb->getAngularVelocity()) : pendingAngular_;
}

void Rigidbody::setAngularVelocity(const glm::vec3& w) {
  if (btRigidBody* rb = live(*this, world_)) {
    rb->setAngularVelocity(bt(w));
    if (glm::length(w) > 0) rb->activate(true);
  } else {
    pendingAngular_ = w;
  }
}

void Rigidbody::addForce(const glm::vec3& force, ForceMode mode) {
  btRigidBody* rb = live(*this, world_);
  // An Impulse of 10 on a mass of 2 adds 5 to the pending velocity. The floor of 1e-4 is the one
  // refresh puts under the mass, and it keeps a zero mass from dividing by zero.
  if (!rb) {
    // before the body is simulated only the instant modes can take effect (as a velocity)
    if (mode == ForceMode::Impulse) pendingVelocity_ += force / std::max(1e-4f, mass);
    if (mode == ForceMode::VelocityChange) pendingVelocity_ += force;
    return;
  }
  // A kinematic body has inverse mass 0 in Bullet, which the Acceleration case would divide by.
  if (isKinematic) return;
  rb->activate(true);
  const btVector3 f = bt(force);
  switch (mode) {
    case ForceMode::Force: rb->applyCentralForce(f); break;
    // Dividing by the inverse mass multiplies by the mass: an acceleration of 3 on a mass of 2
    // becomes a force of 6, which the step turns back into 3.
    case ForceMode::Acceleration: rb->applyCentralForce(f / rb->getInvMass()); break;
    case ForceMode::Impulse: rb->applyCentralImpulse(f); break;
    // Setting the velocity bypasses Bullet's linear factor, so it is applied here to keep frozen
    // axes still.
    case ForceMode::VelocityChange: rb->setLinearVelocity(rb->getLinearVelocity() + f * rb->getLinearFactor()); break;
  }
}

void Rigidbody::addTorque(const glm::vec3& torque, ForceMode mode) {
  btRigidBody* rb = live(*this, world_);
  // Unlike addForce, nothing is kept for later: a torque on a body outside a world is dropped.
  if (!rb || isKinematic) return;
  rb->activate(true);
  const btVector3 t = bt(torque);
  // Bullet stores the inverse tensor; inverting it gives the inertia that turns an angular
  // acceleration into a torque.
  const btMatrix3x3 inertia = rb->getInvInertiaTensorWorld().inverse();
  switch (mode) {
    case ForceMode::Force: rb->applyTorque(t); break;
    case ForceMode::Acceleration: rb->applyTorque(inertia * t); break;
    case ForceMode::Impulse: rb->applyTorqueImpulse(t); break;
    case ForceMode::VelocityChange:
      rb->setAngularVelocity(rb->getAngularVelocity() + t * rb->getAngularFactor());
      break;
  }
}

void Rigidbody::addForceAtPosition(const glm::vec3& force, const glm::vec3& position, ForceMode mode) {
  btRigidBody* rb = live(*this, world_);
  if (!rb || isKinematic) return;
  rb->activate(true);
  // The lever arm runs from the centre of mass, not from the object's origin.
  const btVector3 rel = bt(position) - rb->getCenterOfMassPosition();
  btVector3 f = bt(force);
  // These modes give the push per unit of mass, so it is scaled by the mass before Bullet divides
  // it out again.
  if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) f /= rb->getInvMass();
  if (mode == ForceMode::Force || mode == ForceMode::Acceleration) rb->applyForce(f, rel);
  else rb->applyImpulse(f, rel);
}

void Rigidbody::addExplosionForce(float force, const glm::vec3& position, float radius, float upwardsModifier,
                                  ForceMode mode) {
  const glm::vec3 centre = worldCenterOfMass();
  // Lowering the origin tilts the push upwards. Only the direction uses it; the falloff is
  // measured from the true position.
  const glm::vec3 origin = position - glm::vec3(0, upwardsModifier, 0);
  const float distance = glm::length(centre - position);
  // Also keeps the falloff below from dividing by a zero radius.
  if (radius <= 0 || distance > radius) return;
  glm::vec3 dir = centre - origin;
  const float len = glm::length(dir);
  // A centre right at the origin has no direction, so it is pushed straight up.
  dir = len > 1e-6f ? dir / len : glm::vec3(0, 1, 0);
  // The push falls off linearly: a force of 100 with radius 10 at distance 4 gives 60, and 0 at
  // the edge.
  addForce(dir * (force * (1.0f - distance / radius)), mode);
}

glm::vec3 Rigidbody::position() const {
  const btRigidBody* rb = peek(*this);
  // This is the pose of the last step, while the transform may show an interpolated one between
  // two steps.
  return rb ? gl((rb->getWorldTransform() * binding()->offset.inverse()).getOrigin()) : transform().position();
}

glm::vec3 Rigidbody::worldCenterOfMass() const {
  const btRigidBody* rb = peek(*this);
  return rb ? gl(rb->getCenterOfMassPosition()) : transform().position();
}

// Only the transform moves here; the next sync carries it into Bullet. A kinematic body then gets
// a velocity from the change and pushes what it meets, while a dynamic one is simply placed there.
void Rigidbody::movePosition(const glm::vec3& p) { transform().setPosition(p); }
void Rigidbody::moveRotation(const glm::quat& q) { transform().setRotation(q); }

bool Rigidbody::isSleeping() const {
  const btRigidBody* rb = peek(*this);
  return rb && rb->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::sleep() {
  // live comes first because applying a changed field can wake the body, which would undo the
  // sleep set below.
  if (btRigidBody* rb = live(*this, world_); rb && !isKinematic) {
    rb->setLinearVelocity(btVector3(0, 0, 0));
    rb->setAngularVelocity(btVector3(0, 0, 0));
    rb->setActivationState(ISLAND_SLEEPING);
  }
}

void Rigidbody::wakeUp() {
  if (btRigidBody* rb = live(*this, world_)) rb->activate(true);
}

// =============================================================================================
// Joint

Joint::Joint() = default;
Joint::~Joint() {
  if (world_) world_->remove(*this);
}
// The constraint is made in a later sync, once the bodies it joins are in the world.
void Joint::onEnable() { PhysicsWorld::of(engine()).add(*this); }
void Joint::onDisable() {
  if (world_) world_->remove(*this);
}
void Joint::onDestroy() {
  if (world_) world_->remove(*this);
}

}  // namespace ql
