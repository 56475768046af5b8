// The physics world's state over Bullet, shared by the world, component and query sources.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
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

// What a transform's world pose was worked out from: its local fields and each parent's, up to
// the root. While they all hold, the world pose (and scale) is the one worked out then, and the
// sync need not work it out again (each level of a deep chain costs a matrix product).
class PoseWitness {
 public:
  bool holds(const Transform& t, const glm::vec3& extra) const {
    if (levels_.empty() || extra != extra_) return false;
    const Transform* at = &t;
    for (const Level& l : levels_) {
      if (at != l.t || at->localPosition != l.pos || at->localRotation != l.rot || at->localScale != l.scale)
        return false;
      at = at->parent();
    }
    return at == nullptr;
  }
  void take(const Transform& t, const glm::vec3& extra) {
    levels_.clear();
    for (const Transform* at = &t; at; at = at->parent())
      levels_.push_back({at, at->localPosition, at->localRotation, at->localScale});
    extra_ = extra;
  }
  void forget() { levels_.clear(); }

 private:
  struct Level {
    const Transform* t;
    glm::vec3 pos;
    glm::quat rot;
    glm::vec3 scale;
  };
  std::vector<Level> levels_;
  glm::vec3 extra_{0.0f};  // a field the pose also depends on (a collider's centre)
};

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
  // the collider's transform as of the last sync, and whether it still held at this one
  PoseWitness witness;
  bool still = false;
};

struct Rigidbody::Binding {
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::vector<Collider*> colliders;                 // compound children, by collider id
  btTransform offset = btTransform::getIdentity();  // the Bullet body's pose in the object's frame
  bool offsetIsIdentity = true;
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
  // the transform as it was when the world last wrote or read writtenPos and writtenRot
  PoseWitness witness;
  // the fields last applied that Bullet takes no notice of being set again, but costs to set
  bool fieldsApplied = false;
  std::uint32_t constraintsApplied = 0;
  float sleepApplied = 0.0f;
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
  bool shapesDirty = true;     // some body's shapeDirty is set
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

  // The contacts of one step: collider pairs in key order, each with its points (normals
  // toward a), which are one or more runs of the points array (a pair may appear in more than
  // one Bullet manifold). Two of these take turns: the last step's and the one being gathered,
  // so neither the pairs nor the points are allocated again step after step.
  struct Run {
    PairKey key;
    Collider* a = nullptr;
    Collider* b = nullptr;
    bool trigger = false;
    std::uint32_t first = 0, count = 0;  // in points
    std::uint32_t order = 0;             // the run's place in gathering, for a stable sort
  };
  struct Pair {
    PairKey key;
    Collider* a = nullptr;
    Collider* b = nullptr;
    bool trigger = false;
    bool gone = false;                     // a collider went or the pair is ignored since
    std::uint32_t firstRun = 0, runs = 0;  // in runs
  };
  struct StepContacts {
    std::vector<ContactPoint> points;
    std::vector<Run> runs;
    std::vector<Pair> pairs;
    std::size_t live = 0;  // pairs not gone
    void clear() {
      points.clear();
      runs.clear();
      pairs.clear();
      live = 0;
    }
    // The pair with this key (nullptr: none, or gone).
    Pair* find(const PairKey& k) {
      auto it = std::lower_bound(pairs.begin(), pairs.end(), k,
                                 [](const Pair& p, const PairKey& key) { return p.key < key; });
      return it != pairs.end() && it->key == k && !it->gone ? &*it : nullptr;
    }
    void drop(Pair& p) {
      if (p.gone) return;
      p.gone = true;
      --live;
    }
  };
  StepContacts contacts;  // the last step's
  StepContacts gathering;
  // The last gathering's run keys in gathering order and the order that sorted them, so an
  // unchanged gathering is put in order without a sort; and the runs being put in order.
  std::vector<PairKey> lastRunKeys;
  std::vector<std::uint32_t> runOrder;
  std::vector<Run> sortedRuns;
  // Manifolds (by index) that restoring bounce left for the gathering to bring up to the poses
  // after the step (they cannot bounce).
  std::vector<char> refreshLater;
  // closing speeds of bouncy pairs on their way in, by Bullet object pair (this step's and the
  // last step's)
  std::map<std::pair<const void*, const void*>, float> approach, approaching;
  // Bumped whenever a collider leaves: pointers kept in the contacts are good while it stands.
  std::uint64_t colliderRemovals = 0;
  // The events of a step's dispatch, settled before any hook runs.
  enum class Phase { Enter, Stay, Exit };
  struct Event {
    const StepContacts* from;
    std::uint32_t pair;
    Phase phase;
  };
  std::vector<Event> events;

  // The shapes queries sweep or place, kept from query to query.
  btSphereShape querySphere{1.0f};
  btCollisionObject queryProbe;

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
