// The physics world's state over Bullet, shared by the world, component and query sources.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/physics.h"

namespace ql {

// Bullet's broadphase groups as this world uses them.
namespace group {
constexpr int kDynamic = btBroadphaseProxy::DefaultFilter;
constexpr int kStatic = btBroadphaseProxy::StaticFilter;
constexpr int kKinematic = btBroadphaseProxy::KinematicFilter;
constexpr int kTrigger = btBroadphaseProxy::SensorTrigger;
}  // namespace group

inline btVector3 bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat gl(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
inline btTransform bt(const glm::vec3& p, const glm::quat& q) { return btTransform(bt(q), bt(p)); }

// What a collider's shape was built from; a difference means a rebuild.
struct ShapeKey {
  Collider::Kind kind = Collider::Kind::Box;
  glm::vec3 size{0.0f};  // box size, or (radius, height, direction) for capsules, radius.x for spheres
  glm::vec3 center{0.0f};
  glm::vec3 scale{1.0f};
  bool trigger = false;
  int meshVersion = 0;
  std::size_t meshSize = 0;
  bool operator==(const ShapeKey&) const = default;
};

struct Collider::Binding {
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleMesh> mesh;
  std::unique_ptr<btCollisionObject> object;  // own object: static geometry, triggers, meshes
  Rigidbody* body = nullptr;                  // the body whose compound holds the shape
  ShapeKey key;
  btTransform local;  // offset inside the body's compound
  // the body this collider moves with (nearest enabled body on its object or above), as found
  // at world version movingVersion
  Rigidbody* moving = nullptr;
  std::uint64_t movingVersion = 0;
  glm::vec3 lastPos{0.0f};
  glm::quat lastRot{1, 0, 0, 0};
  bool placed = false;
};

struct Rigidbody::Binding {
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::vector<Collider*> colliders;  // compound children, by collider id
  btTransform offset = btTransform::getIdentity();  // the Bullet body's pose in the object's frame
  bool inWorld = false;
  bool shapeDirty = true;
  int depth = 0;  // hierarchy depth: parents write back before children
  std::uint64_t order = 0;
  // the fields last applied
  bool kinematic = false;
  bool detect = true;
  float mass = -1.0f;
  glm::vec3 dampedFor{-1.0f};  // (drag, angular drag, step) the damping was worked out for
  // the pose last put into (or read from) the transform
  glm::vec3 writtenPos{0.0f};
  glm::quat writtenRot{1, 0, 0, 0};
  // the last two stepped poses, for interpolation
  glm::vec3 prevPos{0.0f}, currPos{0.0f};
  glm::quat prevRot{1, 0, 0, 0}, currRot{1, 0, 0, 0};
  glm::vec3 preStepVelocity{0.0f};
};

struct Joint::Binding {
  std::unique_ptr<btTypedConstraint> constraint;
  Rigidbody* a = nullptr;
  Rigidbody* b = nullptr;
  bool waiting = false;  // the connected body left: wait for it (or another), never the world
};

struct PairKey {
  std::uint64_t a = 0, b = 0;  // a < b
  bool operator<(const PairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
  bool operator==(const PairKey& o) const = default;
};

struct PhysicsWorld::Impl {
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btBroadphaseInterface> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};

  std::uint64_t nextId = 1;
  std::map<std::uint64_t, Collider*> colliders;  // by id: creation order
  std::vector<Rigidbody*> bodies;
  // the objects holding those bodies, each with its body (nullptr: more than one, ask the
  // object), so the walk from a collider up to its body needs no component search
  std::unordered_map<const GameObject*, Rigidbody*> bodyObjects;
  // bodies in write-back order (parents before children), rebuilt when bodies come or go
  std::vector<Rigidbody*> writeOrder;
  bool writeOrderDirty = true;
  std::vector<Joint*> joints;
  bool jointsDirty = false;
  bool membersChanged = true;  // bodies, colliders or joints came or went since the last sync
  // Bumped when members come or go or the engine's object tree changes: a collider's cached
  // moving body is good while its version matches.
  Engine* engine = nullptr;
  std::uint64_t version = 1;
  std::uint64_t seenHierarchy = 0;
  std::uint64_t currentVersion() {
    if (const std::uint64_t h = engine->hierarchyVersion(); h != seenHierarchy) {
      seenHierarchy = h;
      ++version;
    }
    return version;
  }
  void membersCame() {
    membersChanged = true;
    ++version;
  }
  std::set<PairKey> ignored;

  // contacts of the last step, by collider pair
  struct Contact {
    bool trigger = false;
    std::vector<ContactPoint> points;  // normals point toward a
  };
  std::map<PairKey, Contact> contacts;
  std::vector<btVector3> lastContactPoints;  // for the debug view
  // closing speeds of bouncy pairs on their way in, by Bullet object pair
  std::map<std::pair<const void*, const void*>, float> approach;

  Collider* collider(std::uint64_t id) const {
    auto it = colliders.find(id);
    return it == colliders.end() ? nullptr : it->second;
  }
};

// The collider behind a collision object (and a compound child index).
Collider* colliderOf(const btCollisionObject* object, int childIndex);
// The collider behind a shape wrapper in a contact callback.
Collider* colliderOf(const btCollisionObjectWrapper* wrap);

}  // namespace ql
