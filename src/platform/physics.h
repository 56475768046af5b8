// 3D physics as scripts address it: rigid bodies, colliders (box, sphere, capsule, static
// triangle meshes), triggers, materials, ignore pairs, joints, queries and the world that steps
// them in the engine's fixed step. The implementation (src/platform/physics/) runs over Bullet;
// nothing of it shows here.
//
// Components keep their settings in plain fields, as a scene file sets them; the world reads
// the fields at the start of every fixed step (and before every query), so changing a field at
// any moment of the frame is safe and takes effect at the next step. Velocities and forces go
// to the simulation at once. Main thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine.h"

namespace ql {

class PhysicsWorld;
class Rigidbody;

// =============================================================================================
// Materials

// How two surfaces rub and bounce. A contact combines both sides' values by their average.
// Bullet has one friction coefficient per contact: dynamicFriction is used while sliding,
// staticFriction when the contact starts at rest (relative speed under 0.05).
struct PhysicMaterial {
  std::string name = "Default";
  float staticFriction = 0.6f;
  float dynamicFriction = 0.6f;
  float bounciness = 0.0f;
  // Resistance to rolling and to spinning about the contact normal (contacts average both
  // sides). Unset: kRoundResistance on spheres and capsules of bodies free to turn, so round
  // limbs and jointed chains come to rest instead of rocking on the spot, and none elsewhere
  // (a box rests on its faces; each resisting contact costs the solver three more rows).
  static constexpr float kRoundResistance = 0.02f;
  std::optional<float> rollingFriction;
  std::optional<float> spinningFriction;
};

// =============================================================================================
// Colliders

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

// The shape of an object for contacts and queries. A collider belongs to the nearest Rigidbody
// on its object or above it (it moves with that body); without one it is static level geometry.
// A trigger reports overlaps (onTrigger*) instead of pushing.
class Collider : public Behaviour {
 public:
  Collider();
  ~Collider() override;

  bool isTrigger = false;
  glm::vec3 center{0.0f};  // in the object's local space

  // The shared material (all colliders that name it see its changes); nullptr = default.
  std::shared_ptr<PhysicMaterial> sharedMaterial;
  // What the shape is made of, for the effects of what strikes it (the game's material set
  // names: "concrete", "painted_metal", "wood", ...); empty: the game's default. Not read by
  // the physics.
  std::string surface;
  // This collider's own material: the first call copies the shared one into an instance that
  // only this collider uses (and makes it the shared one of this collider).
  PhysicMaterial& material();

  // The body this collider moves with (nullptr for static geometry and before the first step).
  Rigidbody* attachedRigidbody() const;
  // World-space bounding box of the shape as last synchronised.
  glm::vec3 boundsMin() const;
  glm::vec3 boundsMax() const;

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  // ---- used by the world
  enum class Kind { Box, Sphere, Capsule, Mesh };
  virtual Kind kind() const = 0;
  std::uint64_t physicsId() const { return id_; }
  PhysicsWorld* world() const { return world_; }
  struct Binding;  // the world's data for this collider
  Binding* binding() const { return binding_.get(); }

 private:
  friend class PhysicsWorld;
  std::uint64_t id_ = 0;
  PhysicsWorld* world_ = nullptr;
  std::unique_ptr<Binding> binding_;
  bool ownMaterial_ = false;
};

class BoxCollider : public Collider {
 public:
  glm::vec3 size{1.0f};
  Kind kind() const override { return Kind::Box; }
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  Kind kind() const override { return Kind::Sphere; }
};

// A capsule along one local axis (direction 0 = X, 1 = Y, 2 = Z); height is the whole length,
// caps included, and never less than twice the radius.
class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;
  Kind kind() const override { return Kind::Capsule; }
};

// Static triangle geometry (level meshes) in the object's local space; always static, even
// under a body. Edit the arrays and bump version to rebuild it.
class MeshCollider : public Collider {
 public:
  std::vector<glm::vec3> vertices;
  std::vector<std::uint32_t> indices;  // three per triangle
  int version = 0;
  Kind kind() const override { return Kind::Mesh; }
};

// =============================================================================================
// Bodies

enum class ForceMode {
  Force,           // mass * distance / time², applied over the step
  Acceleration,    // distance / time², ignores mass
  Impulse,         // mass * distance / time, at once
  VelocityChange,  // distance / time, at once, ignores mass
};

enum RigidbodyConstraints : std::uint32_t {
  kConstraintsNone = 0,
  kFreezePositionX = 1u << 1,
  kFreezePositionY = 1u << 2,
  kFreezePositionZ = 1u << 3,
  kFreezeRotationX = 1u << 4,
  kFreezeRotationY = 1u << 5,
  kFreezeRotationZ = 1u << 6,
  kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
  kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
  kFreezeAll = kFreezePosition | kFreezeRotation,
};

enum class RigidbodyInterpolation { None, Interpolate };

// A simulated body. Dynamic bodies are moved by the simulation, which writes their pose back to
// the transform after each step (before update). A kinematic body follows its transform and
// pushes dynamic ones out of its way; switching between the two keeps the pose and velocity.
class Rigidbody : public Behaviour {
 public:
  Rigidbody();
  ~Rigidbody() override;

  bool isKinematic = false;
  float mass = 1.0f;
  float drag = 0.0f;          // linear damping per second
  float angularDrag = 0.05f;  // angular damping per second
  bool useGravity = true;
  bool detectCollisions = true;
  std::uint32_t constraints = kConstraintsNone;
  RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
  // A body whose kinetic energy per kilogram stays under this for two seconds falls asleep
  // (linear speed under sqrt(2 * threshold), angular speed under ten times that per radian).
  float sleepThreshold = 0.005f;

  glm::vec3 velocity() const;
  void setVelocity(const glm::vec3& v);
  glm::vec3 angularVelocity() const;  // radians per second
  void setAngularVelocity(const glm::vec3& w);
  void addForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
  void addTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
  void addForceAtPosition(const glm::vec3& force, const glm::vec3& position, ForceMode mode = ForceMode::Force);
  // A push away from position that falls off linearly to nothing at radius (measured to the
  // body's centre of mass); nothing beyond radius. upwardsModifier lifts the push's origin.
  void addExplosionForce(float force, const glm::vec3& position, float radius, float upwardsModifier = 0.0f,
                         ForceMode mode = ForceMode::Force);
  // World position of the body's object as the simulation has it.
  glm::vec3 position() const;
  // World position of the centre of mass: the centre of a lone collider's shape, else the
  // object's position.
  glm::vec3 worldCenterOfMass() const;
  // Moves the body to a pose: a kinematic body sweeps there in the next step (pushing what is
  // in its way), a dynamic one is placed there.
  void movePosition(const glm::vec3& p);
  void moveRotation(const glm::quat& q);
  bool isSleeping() const;
  void sleep();
  void wakeUp();

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  struct Binding;
  Binding* binding() const { return binding_.get(); }

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
  std::unique_ptr<Binding> binding_;
  // What scripts set before the body joined a world.
  glm::vec3 pendingVelocity_{0.0f};
  glm::vec3 pendingAngular_{0.0f};
};

// =============================================================================================
// Joints: on an object with a Rigidbody, tying it to connectedBody (nullptr = the world).
// Connected bodies do not collide with each other. Anchors are in this object's local space.

class Joint : public Behaviour {
 public:
  Joint();
  ~Joint() override;
  Ref<Rigidbody> connectedBody;  // a destroyed body reads as none (the joint then waits)
  glm::vec3 anchor{0.0f};
  glm::vec3 axis{1.0f, 0.0f, 0.0f};  // local; the hinge axis, or the twist axis
  float breakForce = std::numeric_limits<float>::infinity();
  bool isBroken() const { return broken_; }

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  enum class Kind { Character, Hinge, Fixed };
  virtual Kind kind() const = 0;
  struct Binding;
  Binding* binding() const { return binding_.get(); }

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
  std::unique_ptr<Binding> binding_;
  bool broken_ = false;
};

// A ball joint with a twist range about axis and a swing cone about the other two axes (the
// joint of a ragdoll's limbs). Angles in degrees.
class CharacterJoint : public Joint {
 public:
  float lowTwistLimit = -20.0f;
  float highTwistLimit = 20.0f;
  float swing1Limit = 30.0f;
  float swing2Limit = 30.0f;
  Kind kind() const override { return Kind::Character; }
};

// Rotation about axis only, optionally between min and max degrees.
class HingeJoint : public Joint {
 public:
  bool useLimits = false;
  float minLimit = -45.0f;
  float maxLimit = 45.0f;
  Kind kind() const override { return Kind::Hinge; }
};

class FixedJoint : public Joint {
 public:
  Kind kind() const override { return Kind::Fixed; }
};

// =============================================================================================
// Queries

constexpr int kAllLayers = ~0;

struct RaycastHit {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  GameObject* gameObject = nullptr;
  Transform* transform() const { return gameObject ? &gameObject->transform() : nullptr; }
};

// Which colliders a query sees: their object's layer in layerMask, triggers by option, and
// none on the object skip (or below it: a character's own limbs).
struct QueryFilter {
  int layerMask = kAllLayers;
  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal;
  const GameObject* skip = nullptr;
};

namespace physics {
// Whether UseGlobal queries see triggers (on by default, as the engine's).
bool queriesHitTriggers();
void setQueriesHitTriggers(bool on);
// Brings the physics world up to date with moved transforms and changed fields now, for the
// queries that follow (see PhysicsWorld::autoSyncTransforms).
void syncTransforms();
bool autoSyncTransforms();
void setAutoSyncTransforms(bool on);
glm::vec3 gravity();
void setGravity(const glm::vec3& g);

// The first collider along the ray within maxDistance (direction need not be normalised).
bool raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit = nullptr,
             float maxDistance = std::numeric_limits<float>::infinity(), const QueryFilter& filter = {});
// Every collider along the ray, nearest first.
std::vector<RaycastHit> raycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                   float maxDistance = std::numeric_limits<float>::infinity(),
                                   const QueryFilter& filter = {});
// The first collider a sphere swept from origin along direction touches; colliders the sphere
// overlaps at its start are not hit (as the engine's sphere casts).
bool sphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit* hit = nullptr,
                float maxDistance = std::numeric_limits<float>::infinity(), const QueryFilter& filter = {});
// The first collider between start and end.
bool linecast(const glm::vec3& start, const glm::vec3& end, RaycastHit* hit = nullptr, const QueryFilter& filter = {});
// Every collider touching or inside the sphere, in a fixed order (creation order).
std::vector<Collider*> overlapSphere(const glm::vec3& position, float radius, const QueryFilter& filter = {});
// Contacts between a and b (and their triggers) stop until ignore is false again.
void ignoreCollision(Collider& a, Collider& b, bool ignore = true);
bool getIgnoreCollision(const Collider& a, const Collider& b);
}  // namespace physics

// =============================================================================================
// The world of one engine (made on first use: `PhysicsWorld::of(engine)`)

// Lines for the debug view: colliders, contact points (with their normals).
struct DebugLine {
  glm::vec3 a{0.0f}, b{0.0f};
  glm::vec3 color{1.0f};
};

class PhysicsWorld : public EngineSystem {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;
  static PhysicsWorld& of(Engine& engine) { return engine.facility<PhysicsWorld>(); }
  static PhysicsWorld& current() { return of(Engine::current()); }

  Engine& engine() const { return *engine_; }
  glm::vec3 gravity() const;
  void setGravity(const glm::vec3& g);
  bool queriesHitTriggers = true;
  // Solver iterations per step for contacts (Bullet's 10 unless set; more settle tall stacks
  // better). Joints are solved at least kJointIterations times a step, whatever this says.
  static constexpr int kJointIterations = 20;
  void setSolverIterations(int n);
  int solverIterations() const;

  // ---- the frame
  void fixedStep(float dt) override;
  void animate(float dt) override;  // interpolated poses of interpolating bodies
  // Brings Bullet up to date with components and transforms (the start of each step; queries
  // as below).
  void sync();
  // Whether every query first brings moved transforms and changed fields up to date. Off (the
  // default), queries see poses as of the last step, or of the last sync() a script called,
  // and a query syncs only after bodies, colliders or joints came or went; bodies moved by the
  // simulation are always current. On costs a walk over every body and collider per query.
  bool autoSyncTransforms = false;

  // ---- queries (see physics::)
  bool raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
               const QueryFilter& filter);
  std::vector<RaycastHit> raycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                     const QueryFilter& filter);
  bool sphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
                  const QueryFilter& filter);
  std::vector<Collider*> overlapSphere(const glm::vec3& position, float radius, const QueryFilter& filter);
  void ignoreCollision(Collider& a, Collider& b, bool ignore);
  bool ignoring(const Collider& a, const Collider& b) const;

  // ---- inspection (tests, debug view, navigation)
  std::size_t bodyCount() const;
  std::size_t colliderCount() const;
  std::size_t contactPairCount() const;
  // The colliders not moved by a body and not triggers (level geometry), in creation order.
  std::vector<Collider*> staticColliders() const;
  // The world-space triangles of a collider's shape (boxes give 12, spheres and capsules an
  // approximation), appended to out.
  void appendTriangles(const Collider& c, std::vector<glm::vec3>& out) const;
  void debugLines(std::vector<DebugLine>& out) const;

  // ---- used by the components
  void add(Collider& c);
  void remove(Collider& c);
  void add(Rigidbody& b);
  void remove(Rigidbody& b);
  void add(Joint& j);
  void remove(Joint& j);
  // Applies a body's changed fields now (before a velocity or force call).
  void refresh(Rigidbody& b);

  struct Impl;

 private:
  void syncForQuery();
  // the phases of the sync and of the step after Bullet's (see world.cpp)
  void syncColliders();
  void rebuildCompounds();
  void makeJoints();
  void syncPoses();
  void writeBack();
  void restoreBounce();
  void gatherContacts();
  void dispatchContacts();
  Engine* engine_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ql
