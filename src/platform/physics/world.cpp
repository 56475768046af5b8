// The physics world over Bullet: keeping Bullet in step with the components, the fixed step,
// write-back and interpolation, contact and trigger events, materials and ignore pairs.
#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <fmt/format.h>

#include "platform/log.h"
#include "platform/physics/world_impl.h"

namespace ql {

// =============================================================================================
// Resolving Bullet objects to colliders

Collider* colliderOf(const btCollisionObject* object, int childIndex) {
  if (!object) return nullptr;
  const btCollisionShape* shape = object->getCollisionShape();
  if (shape->isCompound()) {
    auto* compound = static_cast<const btCompoundShape*>(shape);
    if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return nullptr;
    return static_cast<Collider*>(compound->getChildShape(childIndex)->getUserPointer());
  }
  return static_cast<Collider*>(shape->getUserPointer());
}

Collider* colliderOf(const btCollisionObjectWrapper* wrap) {
  if (auto* c = static_cast<Collider*>(wrap->getCollisionShape()->getUserPointer())) return c;
  // a triangle of a mesh: the mesh shape of the object carries the collider
  const btCollisionShape* own = wrap->getCollisionObject()->getCollisionShape();
  return own->isCompound() ? nullptr : static_cast<Collider*>(own->getUserPointer());
}

namespace {

const PhysicMaterial kDefaultMaterial;

inline const PhysicMaterial& materialOf(const Collider* c) {
  return c && c->sharedMaterial ? *c->sharedMaterial : kDefaultMaterial;
}

// Whether a side resists rolling and spinning by default: a round shape (sphere or capsule) of
// a body that can turn.
inline bool roundAndTurning(const Collider* c, const btCollisionObject* o) {
  if (!c) return false;
  // (the kind the shape was built as: no virtual call per contact point)
  const Collider::Kind kind = c->binding() && c->binding()->shape ? c->binding()->key.kind : c->kind();
  if (kind != Collider::Kind::Sphere && kind != Collider::Kind::Capsule) return false;
  const btRigidBody* r = btRigidBody::upcast(o);
  return r && !r->isStaticOrKinematicObject() && !r->getAngularFactor().isZero();
}

// A side's resistance to rolling (or spinning): its material's choice, or the default.
inline float resistance(const std::optional<float>& chosen, bool round) {
  return chosen ? std::max(0.0f, *chosen) : round ? PhysicMaterial::kRoundResistance : 0.0f;
}

// Combined friction, bounciness and rolling and spinning resistance of a contact (averages;
// static friction near rest), worked out once for the points of a collider pair.
struct Mix {
  float friction, restitution, rolling, spinning;
  void apply(btManifoldPoint& cp) const {
    cp.m_combinedFriction = friction;
    cp.m_combinedRestitution = restitution;
    cp.m_combinedRollingFriction = rolling;
    cp.m_combinedSpinningFriction = spinning;
  }
};
inline Mix mix(const Collider* a, const Collider* b, const btCollisionObject* oa, const btCollisionObject* ob,
               bool resting) {
  const PhysicMaterial& ma = materialOf(a);
  const PhysicMaterial& mb = materialOf(b);
  const float fa = resting ? ma.staticFriction : ma.dynamicFriction;
  const float fb = resting ? mb.staticFriction : mb.dynamicFriction;
  Mix out{std::max(0.0f, 0.5f * (fa + fb)), std::clamp(0.5f * (ma.bounciness + mb.bounciness), 0.0f, 1.0f), 0, 0};
  // (a side whose material chooses both needs no look at its shape)
  const bool roundA = !(ma.rollingFriction && ma.spinningFriction) && roundAndTurning(a, oa);
  const bool roundB = !(mb.rollingFriction && mb.spinningFriction) && roundAndTurning(b, ob);
  out.rolling = 0.5f * (resistance(ma.rollingFriction, roundA) + resistance(mb.rollingFriction, roundB));
  out.spinning = 0.5f * (resistance(ma.spinningFriction, roundA) + resistance(mb.spinningFriction, roundB));
  return out;
}

// Whether two objects move against each other slower than 0.05 m/s (static friction holds).
inline bool restingPair(const btCollisionObject* a, const btCollisionObject* b) {
  const btRigidBody* ra = btRigidBody::upcast(a);
  const btRigidBody* rb = btRigidBody::upcast(b);
  const btVector3 d = (ra ? ra->getLinearVelocity() : btVector3(0, 0, 0)) - (rb ? rb->getLinearVelocity() : btVector3(0, 0, 0));
  return d.length2() < 0.05f * 0.05f;
}

// Bullet adds a manifold's points one after another: the mix worked out for a pair is kept for
// its next points in the same step (materials change between steps, not during one).
struct MixCache {
  const Collider* a = nullptr;
  const Collider* b = nullptr;
  bool resting = false;
  std::uint64_t step = 0;
  Mix mixed{};
};
MixCache gMixCache;
std::uint64_t gSteps = 0;  // steps of any world begun, so a kept mix lasts one step

bool contactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1,
                  int, int) {
  const btCollisionObject* o0 = w0->getCollisionObject();
  const btCollisionObject* o1 = w1->getCollisionObject();
  const Collider* c0 = colliderOf(w0);
  const Collider* c1 = colliderOf(w1);
  const bool resting = restingPair(o0, o1);
  MixCache& k = gMixCache;
  if (k.a != c0 || k.b != c1 || k.resting != resting || k.step != gSteps || !c0 || !c1) {
    k.a = c0;
    k.b = c1;
    k.resting = resting;
    k.step = gSteps;
    k.mixed = mix(c0, c1, o0, o1, resting);
  }
  k.mixed.apply(cp);
  return true;
}

bool ignoredPair(const Collider* a, const Collider* b) {
  if (!a || !b || !a->world() || a->world() != b->world()) return false;
  return a->world()->ignoring(*a, *b);
}

// Compound children against anything: Bullet asks before each child pair.
bool childPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
  return !ignoredPair(static_cast<Collider*>(s0->getUserPointer()), static_cast<Collider*>(s1->getUserPointer()));
}

}  // namespace

// Bullet's dispatcher, skipping ignored pairs of whole objects (static geometry, triggers,
// meshes and single-shape bodies: one collider each); Bullet asks it for contacts and for the
// sweeps of fast bodies alike. Compound children are filtered shape by shape above.
class PhysicsDispatcher : public btCollisionDispatcher {
 public:
  PhysicsDispatcher(btCollisionConfiguration* config, const std::set<PairKey>& ignored)
      : btCollisionDispatcher(config), ignored_(ignored) {}
  bool needsCollision(const btCollisionObject* o0, const btCollisionObject* o1) override {
    if (!ignored_.empty() && allPairsIgnored(o0, o1)) return false;
    return btCollisionDispatcher::needsCollision(o0, o1);
  }

 private:
  // Whether every collider of one object is ignored against every collider of the other
  // (compounds: each child). A compound body's sweep then passes such an object too, as its
  // contacts do (a character's capsule through its own kinematic bones).
  static bool allPairsIgnored(const btCollisionObject* o0, const btCollisionObject* o1) {
    const auto count = [](const btCollisionObject* o) {
      const btCollisionShape* s = o->getCollisionShape();
      return s->isCompound() ? static_cast<const btCompoundShape*>(s)->getNumChildShapes() : 1;
    };
    const int n0 = count(o0), n1 = count(o1);
    if (n0 == 0 || n1 == 0) return false;
    const bool c0 = o0->getCollisionShape()->isCompound(), c1 = o1->getCollisionShape()->isCompound();
    for (int i = 0; i < n0; ++i)
      for (int j = 0; j < n1; ++j)
        if (!ignoredPair(colliderOf(o0, c0 ? i : -1), colliderOf(o1, c1 ? j : -1))) return false;
    return true;
  }

  const std::set<PairKey>& ignored_;  // the world's ignore pairs: none, nothing to look at
};

namespace {

float dampingFor(float drag, float dt) {
  // The engine's drag scales velocity by 1 / (1 + drag * dt) each step; Bullet's damping d
  // scales it by (1 - d)^dt.
  if (drag <= 0 || dt <= 0) return 0.0f;
  return std::clamp(1.0f - std::pow(1.0f + drag * dt, -1.0f / dt), 0.0f, 1.0f);
}

bool samePose(const glm::vec3& p, const glm::quat& q, const glm::vec3& p2, const glm::quat& q2) {
  return glm::all(glm::lessThan(glm::abs(p - p2), glm::vec3(1e-4f))) && std::abs(glm::dot(q, q2)) > 1.0f - 1e-6f;
}

float maxAbs(const glm::vec3& v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }

// Exceptions from contact hooks are logged as the engine logs hook exceptions.
template <class F>
void guarded(Behaviour& b, const char* hook, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log::error(fmt::format("{} in {}.{}: {}", "Exception", b.name(), hook, e.what()));
  }
}

int depthOf(const Transform& t) {
  int d = 0;
  for (const Transform* p = t.parent(); p; p = p->parent()) ++d;
  return d;
}

}  // namespace

// =============================================================================================
// Construction

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(&engine), impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.engine = &engine;
  m.seenHierarchy = engine.hierarchyVersion();
  m.config = std::make_unique<btDefaultCollisionConfiguration>();
  m.dispatcher = std::make_unique<PhysicsDispatcher>(m.config.get(), m.ignored);
  m.broadphase = std::make_unique<btDbvtBroadphase>();
  m.solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  m.world =
      std::make_unique<btDiscreteDynamicsWorld>(m.dispatcher.get(), m.broadphase.get(), m.solver.get(), m.config.get());
  m.world->setGravity(bt(m.gravity));
  m.world->setForceUpdateAllAabbs(false);
  // Contacts are kept (and solved as speculative ones) from a fifth of a shape's size away, and
  // looked for 0.2 m beyond a shape's box. Bullet's 0.02 is about 6% cheaper with 1000 boxes
  // but plays worse (the bot dies about three times as often); 0.1 loses bounces and leaves
  // ragdolls trembling.
  gContactBreakingThreshold = 0.2f;
  gContactAddedCallback = contactAdded;
  gCompoundChildShapePairCallback = childPairAllowed;
  gCompoundCompoundChildShapePairCallback = childPairAllowed;
}

PhysicsWorld::~PhysicsWorld() {
  // Components outliving the world (never in an engine's normal order) let go of it.
  Impl& m = *impl_;
  for (Joint* j : m.joints) {
    if (j->binding_ && j->binding_->constraint) m.world->removeConstraint(j->binding_->constraint.get());
    j->binding_.reset();
    j->world_ = nullptr;
  }
  for (auto& [id, c] : m.colliders) {
    if (c->binding_ && c->binding_->object) m.world->removeCollisionObject(c->binding_->object.get());
    c->world_ = nullptr;
  }
  for (Rigidbody* b : m.bodies) {
    if (b->binding_ && b->binding_->inWorld) m.world->removeRigidBody(b->binding_->body.get());
    b->world_ = nullptr;
  }
  for (auto& [id, c] : m.colliders) c->binding_.reset();
  for (Rigidbody* b : m.bodies) b->binding_.reset();
}

glm::vec3 PhysicsWorld::gravity() const { return impl_->gravity; }
void PhysicsWorld::setGravity(const glm::vec3& g) {
  impl_->gravity = g;
  impl_->world->setGravity(bt(g));
  for (Rigidbody* b : impl_->bodies)
    if (b->binding_ && b->binding_->body) b->binding_->body->activate();
}
void PhysicsWorld::setSolverIterations(int n) {
  impl_->world->getSolverInfo().m_numIterations = std::max(1, n);
  for (Joint* j : impl_->joints)
    if (j->binding_ && j->binding_->constraint)
      j->binding_->constraint->setOverrideNumSolverIterations(std::max(kJointIterations, solverIterations()));
}
int PhysicsWorld::solverIterations() const { return impl_->world->getSolverInfo().m_numIterations; }

std::size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
std::size_t PhysicsWorld::colliderCount() const { return impl_->colliders.size(); }
std::size_t PhysicsWorld::contactPairCount() const { return impl_->contacts.live; }

// =============================================================================================
// Registration (components call these from their enable and disable hooks)

void PhysicsWorld::add(Collider& c) {
  impl_->membersCame();
  Impl& m = *impl_;
  if (c.world_ == this) return;
  c.world_ = this;
  if (c.id_ == 0) c.id_ = m.nextId++;
  m.colliders[c.id_] = &c;
  if (!c.binding_) c.binding_ = std::make_unique<Collider::Binding>();
}

namespace {
// Takes a collider's shape out of Bullet (its compound or its own object).
void detach(PhysicsWorld::Impl& m, Collider& c) {
  Collider::Binding* cb = c.binding();
  if (!cb) return;
  if (cb->object) {
    m.world->removeCollisionObject(cb->object.get());
    cb->object.reset();
  }
  if (Rigidbody* body = cb->body) {
    Rigidbody::Binding* bb = body->binding();
    auto& list = bb->colliders;
    list.erase(std::remove(list.begin(), list.end(), &c), list.end());
    bb->shapeDirty = true;
    m.shapesDirty = true;
    if (bb->compound) {
      bb->compound->removeChildShape(cb->shape.get());
      if (bb->body && bb->body->getCollisionShape() == cb->shape.get()) bb->body->setCollisionShape(bb->compound.get());
      if (bb->inWorld)
        m.world->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(bb->body->getBroadphaseHandle(),
                                                                                 m.dispatcher.get());
    }
    cb->body = nullptr;
  }
  cb->shape.reset();
  cb->mesh.reset();
  cb->placed = false;
}
}  // namespace

void PhysicsWorld::remove(Collider& c) {
  impl_->membersCame();
  Impl& m = *impl_;
  if (c.world_ != this) return;
  detach(m, c);
  m.colliders.erase(c.id_);
  ++m.colliderRemovals;
  for (Impl::Pair& p : m.contacts.pairs)
    if (p.key.a == c.id_ || p.key.b == c.id_) m.contacts.drop(p);
  c.binding_.reset();
  c.world_ = nullptr;
}

void PhysicsWorld::add(Rigidbody& b) {
  impl_->membersCame();
  Impl& m = *impl_;
  if (b.world_ == this) return;
  b.world_ = this;
  b.binding_ = std::make_unique<Rigidbody::Binding>();
  b.binding_->order = m.nextId++;
  m.shapesDirty = true;
  m.bodies.push_back(&b);
  m.writeOrderDirty = true;
  // a second body on one object: the walk asks the object which one it holds
  auto [at, fresh] = m.bodyObjects.try_emplace(&b.gameObject(), &b);
  if (!fresh) at->second = nullptr;
  m.jointsDirty = true;
}

void PhysicsWorld::remove(Rigidbody& b) {
  impl_->membersCame();
  Impl& m = *impl_;
  if (b.world_ != this) return;
  for (Joint* j : m.joints)
    if (j->binding_ && (j->binding_->a == &b || j->binding_->b == &b)) {
      if (j->binding_->b == &b) j->binding_->waiting = true;
      if (j->binding_->constraint) m.world->removeConstraint(j->binding_->constraint.get());
      j->binding_->constraint.reset();
      j->binding_->a = j->binding_->b = nullptr;
    }
  Rigidbody::Binding* bb = b.binding_.get();
  for (Collider* c : std::vector<Collider*>(bb->colliders)) {
    detach(m, *c);  // the next sync makes it static geometry, or part of a body above
  }
  if (bb->inWorld) m.world->removeRigidBody(bb->body.get());
  // keep what scripts read after the body went (velocity)
  if (bb->body) {
    b.pendingVelocity_ = gl(bb->body->getLinearVelocity());
    b.pendingAngular_ = gl(bb->body->getAngularVelocity());
  }
  m.bodies.erase(std::remove(m.bodies.begin(), m.bodies.end(), &b), m.bodies.end());
  m.writeOrderDirty = true;
  const auto same = std::count_if(m.bodies.begin(), m.bodies.end(),
                                  [&](Rigidbody* o) { return &o->gameObject() == &b.gameObject(); });
  if (same == 0) {
    m.bodyObjects.erase(&b.gameObject());
  } else if (same == 1) {
    m.bodyObjects[&b.gameObject()] = *std::find_if(m.bodies.begin(), m.bodies.end(),
                                                   [&](Rigidbody* o) { return &o->gameObject() == &b.gameObject(); });
  }
  b.binding_.reset();
  b.world_ = nullptr;
  m.jointsDirty = true;
}

void PhysicsWorld::add(Joint& j) {
  impl_->membersCame();
  Impl& m = *impl_;
  if (j.world_ == this) return;
  j.world_ = this;
  j.binding_ = std::make_unique<Joint::Binding>();
  m.joints.push_back(&j);
  m.jointsDirty = true;
}

void PhysicsWorld::remove(Joint& j) {
  impl_->membersCame();
  Impl& m = *impl_;
  if (j.world_ != this) return;
  if (j.binding_ && j.binding_->constraint) m.world->removeConstraint(j.binding_->constraint.get());
  m.joints.erase(std::remove(m.joints.begin(), m.joints.end(), &j), m.joints.end());
  j.binding_.reset();
  j.world_ = nullptr;
}

// =============================================================================================
// Ignore pairs

void PhysicsWorld::ignoreCollision(Collider& a, Collider& b, bool ignore) {
  Impl& m = *impl_;
  // a collider not yet enabled gets its id now, so the pair holds from its start
  if (a.id_ == 0) a.id_ = m.nextId++;
  if (b.id_ == 0) b.id_ = m.nextId++;
  PairKey k{std::min(a.id_, b.id_), std::max(a.id_, b.id_)};
  if (ignore) m.ignored.insert(k);
  else m.ignored.erase(k);
  if (Impl::Pair* p = m.contacts.find(k)) m.contacts.drop(*p);
  for (Collider* c : {&a, &b})
    if (c->binding_ && c->binding_->body && c->binding_->body->binding()->inWorld)
      m.world->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
          c->binding_->body->binding()->body->getBroadphaseHandle(), m.dispatcher.get());
    else if (c->binding_ && c->binding_->object)
      m.world->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
          c->binding_->object->getBroadphaseHandle(), m.dispatcher.get());
}

bool PhysicsWorld::ignoring(const Collider& a, const Collider& b) const {
  if (impl_->ignored.empty()) return false;
  return impl_->ignored.count(PairKey{std::min(a.id_, b.id_), std::max(a.id_, b.id_)}) > 0;
}

// =============================================================================================
// Synchronisation: components and transforms into Bullet

namespace {

ShapeKey keyOf(const Collider& c, const glm::vec3& scale) {
  ShapeKey k;
  k.kind = c.kind();
  k.center = c.center;
  k.scale = scale;
  k.trigger = c.isTrigger;
  switch (c.kind()) {
    case Collider::Kind::Box: k.size = static_cast<const BoxCollider&>(c).size; break;
    case Collider::Kind::Sphere: k.size = {static_cast<const SphereCollider&>(c).radius, 0, 0}; break;
    case Collider::Kind::Capsule: {
      auto& cap = static_cast<const CapsuleCollider&>(c);
      k.size = {cap.radius, cap.height, static_cast<float>(std::clamp(cap.direction, 0, 2))};
      break;
    }
    case Collider::Kind::Mesh: {
      auto& mc = static_cast<const MeshCollider&>(c);
      k.meshVersion = mc.version;
      k.meshSize = mc.vertices.size() * 7 + mc.indices.size();
      break;
    }
  }
  return k;
}

// Builds the Bullet shape of a collider in its object's scale (mesh vertices are scaled too).
void buildShape(Collider& c, Collider::Binding& cb) {
  const ShapeKey& k = cb.key;
  const glm::vec3 s = glm::abs(k.scale);
  btCollisionShape* shape = nullptr;
  switch (k.kind) {
    case Collider::Kind::Box:
      shape = new btBoxShape(bt(glm::max(glm::abs(k.size) * s * 0.5f, glm::vec3(1e-3f))));
      break;
    case Collider::Kind::Sphere: shape = new btSphereShape(std::max(1e-3f, std::abs(k.size.x) * maxAbs(s))); break;
    case Collider::Kind::Capsule: {
      const int dir = static_cast<int>(k.size.z);
      const float across = dir == 0 ? std::max(s.y, s.z) : dir == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
      const float radius = std::max(1e-3f, std::abs(k.size.x) * across);
      const float height = std::max(2 * radius, std::abs(k.size.y) * s[dir]);
      const float cylinder = std::max(0.0f, height - 2 * radius);
      if (dir == 0) shape = new btCapsuleShapeX(radius, cylinder);
      else if (dir == 2) shape = new btCapsuleShapeZ(radius, cylinder);
      else shape = new btCapsuleShape(radius, cylinder);
      break;
    }
    case Collider::Kind::Mesh: {
      auto& mc = static_cast<MeshCollider&>(c);
      cb.mesh = std::make_unique<btTriangleMesh>();
      const std::size_t n = mc.vertices.size();
      for (std::size_t i = 0; i + 2 < mc.indices.size(); i += 3) {
        const std::uint32_t a = mc.indices[i], b = mc.indices[i + 1], d = mc.indices[i + 2];
        if (a >= n || b >= n || d >= n) continue;  // a bad index drops its triangle only
        cb.mesh->addTriangle(bt(mc.vertices[a] * k.scale), bt(mc.vertices[b] * k.scale), bt(mc.vertices[d] * k.scale));
      }
      if (cb.mesh->getNumTriangles() == 0) {
        shape = new btEmptyShape();
      } else {
        shape = new btBvhTriangleMeshShape(cb.mesh.get(), true);
      }
      break;
    }
  }
  shape->setUserPointer(&c);
  cb.shape.reset(shape);
}

// The world pose of a collider's shape (its object's pose and its scaled centre).
void shapePose(const Collider& c, glm::vec3& pos, glm::quat& rot) {
  const Transform& t = c.gameObject().transform();
  rot = t.rotation();
  pos = t.position() + rot * (c.center * t.lossyScale());
  if (c.kind() == Collider::Kind::Mesh) pos = t.position();  // mesh vertices carry their own offset
}

bool liveBody(const Rigidbody* b) { return b->binding() && b->isActiveAndEnabled(); }

// The rigid body a collider moves with: the nearest enabled body on its object or above.
// Looked up once per world version (members came or went, the object tree changed) and kept in
// the collider's binding; a kept body that is no longer enabled (on its way out inside a hook)
// means walking again.
Rigidbody* movingBody(const Collider& c, PhysicsWorld::Impl& m) {
  Collider::Binding* cb = c.binding();
  const std::uint64_t version = m.currentVersion();
  // (switching objects on or off changes the version, so a kept body needs no walk up its
  // parents to see that it is still active: only its own switch and destruction)
  if (cb && cb->movingVersion == version &&
      (!cb->moving || (cb->moving->binding() && cb->moving->enabled() && !cb->moving->destroyed())))
    return cb->moving;
  Rigidbody* found = nullptr;
  for (const Transform* t = &c.gameObject().transform(); t && !found; t = t->parent()) {
    auto it = m.bodyObjects.find(&t->gameObject());
    if (it == m.bodyObjects.end()) continue;
    Rigidbody* b = it->second ? it->second : t->gameObject().getComponent<Rigidbody>();
    if (b && liveBody(b)) found = b;
  }
  if (cb) {
    cb->moving = found;
    cb->movingVersion = version;
  }
  return found;
}

// The body whose compound holds a collider's shape (triggers and meshes are objects of their
// own, moved with their body).
Rigidbody* ownerBody(const Collider& c, PhysicsWorld::Impl& m) {
  if (c.isTrigger || c.kind() == Collider::Kind::Mesh) return nullptr;
  return movingBody(c, m);
}

btTransform localInBody(const Collider& c, const Rigidbody& body) {
  const Transform& bt_ = body.gameObject().transform();
  glm::vec3 pos;
  glm::quat rot;
  shapePose(c, pos, rot);
  const glm::quat inv = glm::inverse(bt_.rotation());
  return bt(inv * (pos - bt_.position()), inv * rot);
}

}  // namespace

void PhysicsWorld::syncForQuery() {
  if (autoSyncTransforms || impl_->membersChanged) sync();
}

// Components into Bullet, in phases: bodies (made, changed fields applied), colliders (shapes
// and the body each belongs to), the compounds of bodies whose colliders changed, joints not
// yet made, and poses moved by scripts.
void PhysicsWorld::sync() {
  Impl& m = *impl_;
  m.membersChanged = false;
  for (Rigidbody* b : m.bodies) refresh(*b);
  syncColliders();
  rebuildCompounds();
  if (m.jointsDirty) makeJoints();
  syncPoses();
}

// Each collider's shape (rebuilt when what it is made from changed) and its place: a child of
// its body's compound, or an object of its own.
void PhysicsWorld::syncColliders() {
  Impl& m = *impl_;
  for (auto& [id, c] : m.colliders) {
    Collider::Binding& cb = *c->binding_;
    // A collider no body moves (level geometry, mostly) whose transform is unchanged since the
    // last sync keeps its scale, and its pose for the pose phase; nothing in the sync moves
    // transforms, so the witness is taken now. (Colliders moving with a body move most steps:
    // their chains are worked out, not witnessed.)
    const Transform& t = c->gameObject().transform();
    cb.still = false;
    if (movingBody(*c, m)) {
      cb.witness.forget();
    } else {
      cb.still = cb.witness.holds(t, c->center);
      if (!cb.still) cb.witness.take(t, c->center);
    }
    const ShapeKey key = keyOf(*c, cb.still ? cb.key.scale : t.lossyScale());
    Rigidbody* owner = ownerBody(*c, m);
    // On its body's own object a collider's place in the body is its centre times its scale,
    // both part of the key: nothing to compare.
    if (cb.shape && owner && owner == cb.body && &owner->gameObject() == &c->gameObject() && key == cb.key) continue;
    btTransform local = owner ? localInBody(*c, *owner) : btTransform::getIdentity();
    // (recomputed from world poses every step, so compared within rounding: an exact compare
    // would rebuild a turning body's shape, re-add it and drop its contacts every step, and it
    // would never sleep)
    const bool moved =
        owner && cb.body == owner && !(local == cb.local) &&
        !samePose(gl(local.getOrigin()), gl(local.getRotation()), gl(cb.local.getOrigin()), gl(cb.local.getRotation()));
    if (cb.shape && key == cb.key && owner == cb.body && !moved && (owner || cb.object)) continue;
    if (cb.shape && key == cb.key && owner == cb.body && moved) {
      // a child object moved inside its body: move the compound child
      Rigidbody::Binding& bb = *owner->binding();
      for (int i = 0; bb.body->getCollisionShape() == bb.compound.get() && i < bb.compound->getNumChildShapes(); ++i)
        if (bb.compound->getChildShape(i) == cb.shape.get()) bb.compound->updateChildTransform(i, local, true);
      cb.local = local;
      // The compound is rebuilt too, kinematic bodies' included. That is dear (an animated foot
      // inside a character's lower-leg bone moves every step, so the leg is rebuilt and put back
      // into Bullet's world each time, losing its contacts), but with the child moved in place
      // instead (the leg keeping its contacts from step to step) the bot lost about a third
      // more missions on seeded runs.
      bb.shapeDirty = true;
      m.shapesDirty = true;
      continue;
    }
    detach(m, *c);
    cb.key = key;
    buildShape(*c, cb);
    if (owner) {
      cb.body = owner;
      cb.local = local;
      Rigidbody::Binding& bb = *owner->binding();
      bb.colliders.push_back(c);
      std::sort(bb.colliders.begin(), bb.colliders.end(),
                [](Collider* x, Collider* y) { return x->physicsId() < y->physicsId(); });
      bb.shapeDirty = true;
      m.shapesDirty = true;
    } else {
      auto obj = std::make_unique<btCollisionObject>();
      obj->setCollisionShape(cb.shape.get());
      obj->setUserPointer(c);
      int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
      int grp = group::kStatic, mask = group::kDynamic | group::kTrigger;
      if (c->isTrigger) {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT;
        obj->setActivationState(DISABLE_DEACTIVATION);
        grp = group::kTrigger;
        mask = group::kDynamic | group::kStatic | group::kKinematic;
      } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
      }
      obj->setCollisionFlags(flags);
      glm::vec3 pos;
      glm::quat rot;
      shapePose(*c, pos, rot);
      obj->setWorldTransform(bt(pos, rot));
      cb.lastPos = pos;
      cb.lastRot = rot;
      m.world->addCollisionObject(obj.get(), grp, mask);
      cb.object = std::move(obj);
    }
  }
}

// The compounds of bodies whose colliders came, went or moved, with the mass properties and
// swept-body settings that follow from the shape.
void PhysicsWorld::rebuildCompounds() {
  Impl& m = *impl_;
  if (!m.shapesDirty) return;
  m.shapesDirty = false;
  for (Rigidbody* b : m.bodies) {
    Rigidbody::Binding& bb = *b->binding_;
    if (!bb.shapeDirty) continue;
    bb.shapeDirty = false;
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(bb.colliders.size()));
    for (Collider* c : bb.colliders) compound->addChildShape(c->binding()->local, c->binding()->shape.get());
    if (bb.inWorld)
      m.world->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(bb.body->getBroadphaseHandle(),
                                                                               m.dispatcher.get());
    bb.compound = std::move(compound);
    // A lone collider is the body's shape itself, the body's centre of mass at the shape's
    // centre (offset from the object by the collider's centre and child pose): exact inertia,
    // and contacts found before touching as Bullet finds them for plain shapes (compound
    // children only get theirs once their boxes overlap, so resting ones would drop in and
    // climb back out, step after step).
    const bool direct = bb.colliders.size() == 1;
    bb.offset = direct ? bb.colliders[0]->binding()->local : btTransform::getIdentity();
    bb.offsetIsIdentity = bb.offset == btTransform::getIdentity();
    bb.body->setCollisionShape(direct ? bb.colliders[0]->binding()->shape.get() : bb.compound.get());
    bb.body->setWorldTransform(bt(bb.writtenPos, bb.writtenRot) * bb.offset);
    bb.body->setInterpolationWorldTransform(bb.body->getWorldTransform());
    bb.mass = -1;  // mass properties follow the new shape
    // A body moving more than a tenth of its size in a step is swept (by a sphere nearly as
    // thick as it) so it stops at what it meets instead of sinking into it or passing through.
    float smallest = 0;
    if (bb.compound->getNumChildShapes() > 0) {
      btVector3 lo, hi;
      bb.body->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
      const btVector3 ext = hi - lo;
      smallest = std::min({ext.x(), ext.y(), ext.z()});
    }
    bb.body->setCcdMotionThreshold(smallest * 0.1f);
    bb.body->setCcdSweptSphereRadius(smallest * 0.45f);
    refresh(*b);
    if (bb.inWorld) m.world->updateSingleAabb(bb.body.get());
  }
}

// Joints whose bodies are in the world and that have no Bullet constraint yet.
void PhysicsWorld::makeJoints() {
  Impl& m = *impl_;
  m.jointsDirty = false;
  for (Joint* j : m.joints) {
    Joint::Binding& jb = *j->binding_;
    if (jb.constraint || j->broken_) continue;
    Rigidbody* a = j->getComponent<Rigidbody>();
    Rigidbody* b = j->connectedBody.get();
    if (!a || !a->binding() || !a->binding()->inWorld) continue;
    if (jb.waiting && !b) continue;  // its connected body went away: never the world instead
    jb.waiting = false;
    if (b && (!b->binding() || !b->binding()->inWorld)) continue;
    btRigidBody& ra = *a->binding()->body;
    btRigidBody& rb = b ? *b->binding()->body : btTypedConstraint::getFixedBody();
    const Transform& ta = a->transform();
    // Frame in A: at the anchor, its X along the axis (the twist axis; hinges use Z).
    glm::vec3 axis = glm::length(j->axis) > 1e-6f ? glm::normalize(j->axis) : glm::vec3(1, 0, 0);
    glm::vec3 first = j->kind() == Joint::Kind::Hinge ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    const glm::quat frameRot = glm::quat(first, axis);  // the rotation taking first onto axis
    // (in the body's space: its centre of mass may sit off the object's origin)
    const btTransform frameZero =
        a->binding()->offset.inverse() * btTransform(bt(frameRot), bt(j->anchor * ta.lossyScale()));
    // the same frame in B's space, from the poses now: the pose the joint is made in is
    // twist 0
    btTransform worldFrame = ra.getWorldTransform() * frameZero;
    btTransform frameB = rb.getWorldTransform().inverse() * worldFrame;
    // A character joint's twist range is symmetric about A's frame turned to the middle of
    // [low, high] (the twist of this body against the connected one), so a range need not
    // hold 0 in its middle (a knee bends one way).
    btTransform frameA = frameZero;
    if (j->kind() == Joint::Kind::Character) {
      auto& cj = static_cast<CharacterJoint&>(*j);
      const float mid = glm::radians(0.5f * (cj.lowTwistLimit + cj.highTwistLimit));
      frameA = a->binding()->offset.inverse() *
               btTransform(bt(frameRot * glm::angleAxis(-mid, glm::vec3(1, 0, 0))), bt(j->anchor * ta.lossyScale()));
    }
    btTypedConstraint* con = nullptr;
    switch (j->kind()) {
      case Joint::Kind::Character: {
        // a six-axis joint with the linear axes locked: twist about X between its two
        // limits, swing about Y and Z within theirs (steadier in chains than a cone)
        auto& cj = static_cast<CharacterJoint&>(*j);
        auto* d = new btGeneric6DofSpring2Constraint(ra, rb, frameA, frameB, RO_XYZ);
        d->setLinearLowerLimit(btVector3(0, 0, 0));
        d->setLinearUpperLimit(btVector3(0, 0, 0));
        const float twist = glm::radians(0.5f * std::abs(cj.highTwistLimit - cj.lowTwistLimit));
        const float s1 = glm::radians(std::clamp(cj.swing1Limit, 0.0f, 177.0f));
        const float s2 = glm::radians(std::clamp(cj.swing2Limit, 0.0f, 85.0f));
        d->setAngularLowerLimit(btVector3(-twist, -s1, -s2));
        d->setAngularUpperLimit(btVector3(twist, s1, s2));
        con = d;
        break;
      }
      case Joint::Kind::Hinge: {
        auto& hj = static_cast<HingeJoint&>(*j);
        auto* h = new btHingeConstraint(ra, rb, frameA, frameB);
        if (hj.useLimits) h->setLimit(glm::radians(hj.minLimit), glm::radians(hj.maxLimit));
        con = h;
        break;
      }
      case Joint::Kind::Fixed: con = new btFixedConstraint(ra, rb, frameA, frameB); break;
    }
    if (std::isfinite(j->breakForce)) con->setBreakingImpulseThreshold(j->breakForce * engine_->time().fixedDeltaTime);
    // a chain of joints needs more passes than contacts do to hold together: those passes
    // are paid for the joint's own rows only
    con->setOverrideNumSolverIterations(std::max(kJointIterations, solverIterations()));
    jb.constraint.reset(con);
    jb.a = a;
    jb.b = b;
    m.world->addConstraint(con, true);
  }
}

// Poses of bodies and collider objects whose transforms scripts moved since the world last
// wrote or read them.
void PhysicsWorld::syncPoses() {
  Impl& m = *impl_;
  for (Rigidbody* b : m.bodies) {
    Rigidbody::Binding& bb = *b->binding_;
    const Transform& t = b->transform();
    if (bb.witness.holds(t, glm::vec3(0.0f))) {  // as the world last wrote or read it
      bb.preStepVelocity = gl(bb.body->getLinearVelocity());
      continue;
    }
    const glm::vec3 p = t.position();
    const glm::quat q = t.rotation();
    bb.witness.take(t, glm::vec3(0.0f));
    btRigidBody& rb = *bb.body;
    if (samePose(p, q, bb.writtenPos, bb.writtenRot)) {
      bb.preStepVelocity = gl(rb.getLinearVelocity());
      continue;
    }
    if (bb.kinematic) {
      // the step works out its velocity from the last pose, so it pushes what it meets
      rb.setWorldTransform(bt(p, q) * bb.offset);
    } else {
      rb.setWorldTransform(bt(p, q) * bb.offset);
      rb.setInterpolationWorldTransform(rb.getWorldTransform());
      bb.prevPos = bb.currPos = p;
      bb.prevRot = bb.currRot = q;
    }
    rb.activate(true);
    bb.writtenPos = p;
    bb.writtenRot = q;
    if (bb.inWorld) m.world->updateSingleAabb(&rb);
    bb.preStepVelocity = gl(rb.getLinearVelocity());
  }
  for (auto& [id, c] : m.colliders) {
    Collider::Binding& cb = *c->binding_;
    if (!cb.object || cb.still) continue;  // (placed when made, and not moved since)
    glm::vec3 pos;
    glm::quat rot;
    shapePose(*c, pos, rot);
    if (samePose(pos, rot, cb.lastPos, cb.lastRot)) continue;
    cb.object->setWorldTransform(bt(pos, rot));
    cb.lastPos = pos;
    cb.lastRot = rot;
    m.world->updateSingleAabb(cb.object.get());
  }
}

// Creates a body's Bullet object on first use and applies its changed fields.
void PhysicsWorld::refresh(Rigidbody& b) {
  Impl& m = *impl_;
  if (b.world_ != this) return;
  Rigidbody::Binding& bb = *b.binding_;
  if (!bb.body) {
    bb.compound = std::make_unique<btCompoundShape>(true, 0);
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, bb.compound.get());
    bb.body = std::make_unique<btRigidBody>(info);
    bb.body->setUserPointer(&b);
    const Transform& t = b.transform();
    bb.writtenPos = bb.prevPos = bb.currPos = t.position();
    bb.writtenRot = bb.prevRot = bb.currRot = t.rotation();
    bb.body->setWorldTransform(bt(bb.writtenPos, bb.writtenRot) * bb.offset);
    bb.body->setInterpolationWorldTransform(bb.body->getWorldTransform());
    bb.body->setLinearVelocity(bt(b.pendingVelocity_));
    bb.body->setAngularVelocity(bt(b.pendingAngular_));
    bb.depth = depthOf(t);
    bb.kinematic = !b.isKinematic;  // forces the first application below
  }
  btRigidBody& rb = *bb.body;
  const float mass = std::max(1e-4f, b.mass);
  if (bb.kinematic != b.isKinematic || bb.detect != b.detectCollisions || bb.mass != mass || !bb.inWorld) {
    if (bb.inWorld) m.world->removeRigidBody(&rb);
    bb.kinematic = b.isKinematic;
    bb.detect = b.detectCollisions;
    bb.mass = mass;
    int flags = (rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT) |
                btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    int grp = group::kDynamic, mask = btBroadphaseProxy::AllFilter;
    if (bb.kinematic) {
      flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
      rb.setMassProps(0, btVector3(0, 0, 0));
      // Awake while moved (the pose sync wakes it), asleep once still: an awake kinematic body
      // wakes every body whose contacts it keeps, so a standing one would keep what it leans
      // on (crates by an idle enemy) awake and solved every step for ever.
      rb.forceActivationState(ACTIVE_TAG);
      rb.activate(true);
      grp = group::kKinematic;
      mask = group::kDynamic | group::kTrigger;
    } else {
      btVector3 inertia(0, 0, 0);
      if (bb.compound->getNumChildShapes() > 0) bb.body->getCollisionShape()->calculateLocalInertia(mass, inertia);
      else inertia = btVector3(1, 1, 1) * (0.1f * mass);
      rb.setMassProps(mass, inertia);
      if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
      rb.activate(true);
    }
    if (!bb.detect) mask = 0;
    rb.setCollisionFlags(flags);
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.updateInertiaTensor();
    m.world->addRigidBody(&rb, grp, mask);
    bb.inWorld = true;
    m.jointsDirty = true;
  }
  const float dt = static_cast<float>(engine_->time().fixedDeltaTime);
  if (bb.dampedFor != glm::vec3(b.drag, b.angularDrag, dt)) {  // (a power each: only on change)
    bb.dampedFor = glm::vec3(b.drag, b.angularDrag, dt);
    rb.setDamping(dampingFor(b.drag, dt), dampingFor(b.angularDrag, dt));
  }
  const btVector3 g = b.useGravity && !bb.kinematic ? bt(m.gravity) : btVector3(0, 0, 0);
  if (rb.getGravity() != g) {
    rb.setGravity(g);
    rb.activate();
  }
  const bool first = !bb.fieldsApplied;
  bb.fieldsApplied = true;
  if (const std::uint32_t k = b.constraints; first || k != bb.constraintsApplied) {
    bb.constraintsApplied = k;
    rb.setLinearFactor(
        btVector3(k & kFreezePositionX ? 0 : 1, k & kFreezePositionY ? 0 : 1, k & kFreezePositionZ ? 0 : 1));
    rb.setAngularFactor(
        btVector3(k & kFreezeRotationX ? 0 : 1, k & kFreezeRotationY ? 0 : 1, k & kFreezeRotationZ ? 0 : 1));
  }
  if (first || b.sleepThreshold != bb.sleepApplied) {
    bb.sleepApplied = b.sleepThreshold;
    const float sleepSpeed = std::sqrt(2.0f * std::max(0.0f, b.sleepThreshold));
    rb.setSleepingThresholds(sleepSpeed, 10.0f * sleepSpeed);
  }
}

// =============================================================================================
// The step, in the phases Bullet's own step is split into: sync, Bullet's step, then write
// back, restore bounce, gather contacts and dispatch contacts.

void PhysicsWorld::fixedStep(float dt) {
  Impl& m = *impl_;
  sync();  // (its pose phase also takes each body's velocity before the step)
  ++gSteps;
  m.world->stepSimulation(dt, 0, dt);
  writeBack();
  restoreBounce();
  gatherContacts();
  dispatchContacts();
}

// Dynamic bodies' poses into their transforms, parents before children (a body's depth is
// fixed when its Bullet body is made, so the order changes only when bodies come or go); joints
// Bullet broke are marked broken.
void PhysicsWorld::writeBack() {
  Impl& m = *impl_;
  if (m.writeOrderDirty) {
    m.writeOrderDirty = false;
    m.writeOrder = m.bodies;
    std::sort(m.writeOrder.begin(), m.writeOrder.end(), [](Rigidbody* x, Rigidbody* y) {
      const auto& a = *x->binding();
      const auto& b = *y->binding();
      return a.depth != b.depth ? a.depth < b.depth : a.order < b.order;
    });
  }
  for (Rigidbody* b : m.writeOrder) {
    Rigidbody::Binding& bb = *b->binding_;
    if (bb.kinematic) continue;
    const btTransform& body = bb.body->getWorldTransform();
    const btTransform w = bb.offsetIsIdentity ? body : body * bb.offset.inverse();  // the object's pose
    const glm::vec3 p = gl(w.getOrigin());
    const glm::quat q = glm::normalize(gl(w.getRotation()));
    bb.prevPos = bb.currPos;
    bb.prevRot = bb.currRot;
    bb.currPos = p;
    bb.currRot = q;
    if (samePose(p, q, bb.writtenPos, bb.writtenRot) && !bb.body->isActive()) continue;
    Transform& t = b->transform();
    t.setPosition(p);
    t.setRotation(q);
    bb.writtenPos = p;
    bb.writtenRot = q;
    bb.witness.take(t, glm::vec3(0.0f));
  }
  for (Joint* j : m.joints)
    if (j->binding_->constraint && !j->binding_->constraint->isEnabled()) j->broken_ = true;
}

// Bounciness: Bullet solves contacts found just before shapes touch without restitution (and
// slows the approach over the last steps), so each pair remembers the fastest closing speed it
// had on the way in and, on touching, gets (bounciness x) that speed back. Contact distances
// are brought up to the poses after the step first (the contacts gathered next use them too;
// a pair that cannot bounce is brought up to date by the gathering, in its pass over the points).
void PhysicsWorld::restoreBounce() {
  Impl& m = *impl_;
  m.approaching.clear();
  const auto before = [](const btRigidBody* r) {
    auto* b = r ? static_cast<Rigidbody*>(r->getUserPointer()) : nullptr;
    return b && b->binding() ? bt(b->binding()->preStepVelocity) : btVector3(0, 0, 0);
  };
  const auto now = [](const btRigidBody* r) { return r ? r->getLinearVelocity() : btVector3(0, 0, 0); };
  const int manifolds = m.dispatcher->getNumManifolds();
  m.refreshLater.assign(static_cast<std::size_t>(manifolds), 0);
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold& man = *m.dispatcher->getManifoldByIndexInternal(i);
    if (man.getNumContacts() == 0) continue;
    // A pair of lone shapes (whose colliders do not depend on the point) that cannot bounce is
    // brought up to date where its contacts are gathered, in the same pass over its points.
    if (!man.getBody0()->getCollisionShape()->isCompound() && !man.getBody1()->getCollisionShape()->isCompound()) {
      const Collider* l0 = colliderOf(man.getBody0(), -1);
      const Collider* l1 = colliderOf(man.getBody1(), -1);
      if (!l0 || !l1 || l0->isTrigger || l1->isTrigger || materialOf(l0).bounciness + materialOf(l1).bounciness <= 0) {
        m.refreshLater[static_cast<std::size_t>(i)] = 1;
        continue;
      }
    }
    man.refreshContactPoints(man.getBody0()->getWorldTransform(), man.getBody1()->getWorldTransform());
    if (man.getNumContacts() == 0) continue;
    const btManifoldPoint& pt = man.getContactPoint(0);
    Collider* c0 = colliderOf(man.getBody0(), pt.m_index0);
    Collider* c1 = colliderOf(man.getBody1(), pt.m_index1);
    if (!c0 || !c1 || c0->isTrigger || c1->isTrigger) continue;
    const float e = std::clamp(0.5f * (materialOf(c0).bounciness + materialOf(c1).bounciness), 0.0f, 1.0f);
    if (e <= 0) continue;
    auto* r0 = const_cast<btRigidBody*>(btRigidBody::upcast(man.getBody0()));
    auto* r1 = const_cast<btRigidBody*>(btRigidBody::upcast(man.getBody1()));
    const btVector3 n = pt.m_normalWorldOnB;  // toward body 0
    const auto key = std::make_pair(static_cast<const void*>(man.getBody0()), static_cast<const void*>(man.getBody1()));
    float closing = (before(r0) - before(r1)).dot(n);  // negative while closing
    if (auto it = m.approach.find(key); it != m.approach.end()) closing = std::min(closing, it->second);
    float nearest = pt.getDistance();
    for (int p = 1; p < man.getNumContacts(); ++p) nearest = std::min(nearest, man.getContactPoint(p).getDistance());
    if (nearest > 0.01f) {  // still on the way in
      m.approaching[key] = closing;
      continue;
    }
    const float post = (now(r0) - now(r1)).dot(n);
    const float i0 = r0 ? r0->getInvMass() : 0.0f, i1 = r1 ? r1->getInvMass() : 0.0f;
    const float dv = -closing * e - post;
    if (closing > -0.5f || i0 + i1 <= 0 || dv <= 0) continue;
    if (r0 && i0 > 0) r0->setLinearVelocity(r0->getLinearVelocity() + n * (dv * i0 / (i0 + i1)));
    if (r1 && i1 > 0) r1->setLinearVelocity(r1->getLinearVelocity() - n * (dv * i1 / (i0 + i1)));
  }
  std::swap(m.approach, m.approaching);
}

namespace {
// The gathered runs into pair order (gathering order within a pair). Bullet keeps its manifolds
// in the same order from step to step while no pair comes or goes, so when the runs' keys come
// in the same order as last step's the order found then is taken again without a sort.
void sortRuns(PhysicsWorld::Impl& m) {
  std::vector<PhysicsWorld::Impl::Run>& runs = m.gathering.runs;
  const std::size_t n = runs.size();
  bool same = n == m.lastRunKeys.size();
  for (std::size_t i = 0; same && i < n; ++i) same = runs[i].key == m.lastRunKeys[i];
  if (!same) {
    m.lastRunKeys.resize(n);
    m.runOrder.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      m.lastRunKeys[i] = runs[i].key;
      m.runOrder[i] = static_cast<std::uint32_t>(i);
    }
    std::sort(m.runOrder.begin(), m.runOrder.end(), [&](std::uint32_t x, std::uint32_t y) {
      return runs[x].key == runs[y].key ? x < y : runs[x].key < runs[y].key;
    });
  }
  m.sortedRuns.resize(n);
  for (std::size_t i = 0; i < n; ++i) m.sortedRuns[i] = runs[m.runOrder[i]];
  std::swap(runs, m.sortedRuns);
}
}  // namespace

// The manifolds' touching points into collider pairs (one side must move with a body), in pair
// order; live contacts take up their materials again, so a material changed since the contact
// began takes effect.
void PhysicsWorld::gatherContacts() {
  Impl& m = *impl_;
  Impl::StepContacts& g = m.gathering;
  g.clear();
  const int manifolds = m.dispatcher->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* man = m.dispatcher->getManifoldByIndexInternal(i);
    if (static_cast<std::size_t>(i) < m.refreshLater.size() && m.refreshLater[static_cast<std::size_t>(i)])
      man->refreshContactPoints(man->getBody0()->getWorldTransform(), man->getBody1()->getWorldTransform());
    const int points = man->getNumContacts();
    if (points == 0) continue;
    const btCollisionObject* o0 = man->getBody0();
    const btCollisionObject* o1 = man->getBody1();
    const bool resting = restingPair(o0, o1);
    // the points of a manifold mostly share their collider pair: a run of points with one pair
    // is looked at (and its materials mixed) once
    Collider* last0 = nullptr;
    Collider* last1 = nullptr;
    enum { Unseen, Gathered, Skipped } state = Unseen;  // the current pair's touching points
    bool swap = false, trigger = false;
    Mix mixed{};
    for (int p = 0; p < points; ++p) {
      btManifoldPoint& pt = man->getContactPoint(p);
      Collider* c0 = colliderOf(o0, pt.m_index0);
      Collider* c1 = colliderOf(o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      if (c0 != last0 || c1 != last1) {
        last0 = c0;
        last1 = c1;
        mixed = mix(c0, c1, o0, o1, resting);
        trigger = c0->isTrigger || c1->isTrigger;
        state = Unseen;
      }
      mixed.apply(pt);
      if (pt.getDistance() > (trigger ? 0.0f : 0.01f)) continue;
      if (state == Unseen) {
        // one side must move with a body
        state = movingBody(*c0, m) || movingBody(*c1, m) ? Gathered : Skipped;
        if (state == Gathered) {
          swap = c1->physicsId() < c0->physicsId();
          Impl::Run run;
          run.a = swap ? c1 : c0;
          run.b = swap ? c0 : c1;
          run.key = {run.a->physicsId(), run.b->physicsId()};
          run.first = static_cast<std::uint32_t>(g.points.size());
          run.order = static_cast<std::uint32_t>(g.runs.size());
          g.runs.push_back(run);
        }
      }
      if (state == Skipped) continue;
      Impl::Run& run = g.runs.back();
      run.trigger = trigger;
      ++run.count;
      glm::vec3 normal = gl(pt.m_normalWorldOnB);  // toward body 0
      if (swap) normal = -normal;
      g.points.push_back({gl((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f), normal});
    }
  }
  sortRuns(m);
  for (std::size_t r = 0; r < g.runs.size(); ++r) {
    const Impl::Run& run = g.runs[r];
    if (g.pairs.empty() || !(g.pairs.back().key == run.key)) {
      Impl::Pair pair;
      pair.key = run.key;
      pair.a = run.a;
      pair.b = run.b;
      pair.firstRun = static_cast<std::uint32_t>(r);
      g.pairs.push_back(pair);
    }
    g.pairs.back().trigger = run.trigger;
    ++g.pairs.back().runs;
  }
  g.live = g.pairs.size();
}

namespace {

using Phase = PhysicsWorld::Impl::Phase;

void callHook(Behaviour& comp, bool trigger, Phase phase, Collider& other, const Collision& col) {
  static const char* const kHooks[2][3] = {{"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"},
                                           {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"}};
  guarded(comp, kHooks[trigger ? 1 : 0][static_cast<int>(phase)], [&] {
    switch (phase) {
      case Phase::Enter: trigger ? comp.onTriggerEnter(other) : comp.onCollisionEnter(col); break;
      case Phase::Stay: trigger ? comp.onTriggerStay(other) : comp.onCollisionStay(col); break;
      case Phase::Exit: trigger ? comp.onTriggerExit(other) : comp.onCollisionExit(col); break;
    }
  });
}

}  // namespace

// The step's contacts become the world's, and the events go out in pair order: enters and
// stays, then exits; each to the lower id's side first, then the other's.
void PhysicsWorld::dispatchContacts() {
  Impl& m = *impl_;
  std::swap(m.contacts, m.gathering);
  const Impl::StepContacts& now = m.contacts;
  Impl::StepContacts& last = m.gathering;  // the last step's, until the next gathering
  // Who hears what is settled before any hook runs (hooks may make colliders come and go).
  std::vector<Impl::Event>& events = m.events;
  events.clear();
  std::size_t l = 0;
  for (std::uint32_t i = 0; i < now.pairs.size(); ++i) {
    const PairKey& key = now.pairs[i].key;
    while (l < last.pairs.size() && last.pairs[l].key < key) ++l;
    const bool stay = l < last.pairs.size() && last.pairs[l].key == key && !last.pairs[l].gone;
    if (stay) last.pairs[l].gone = true;  // (the last step's pairs left over are the exits)
    events.push_back({&now, i, stay ? Phase::Stay : Phase::Enter});
  }
  for (std::uint32_t i = 0; i < last.pairs.size(); ++i)
    if (!last.pairs[i].gone) events.push_back({&last, i, Phase::Exit});

  const std::uint64_t removals = m.colliderRemovals;
  auto velocityOf = [&](Collider& c, bool before) {
    Rigidbody* b = movingBody(c, m);
    if (!b || !b->binding()) return glm::vec3(0.0f);
    if (before) return b->binding()->preStepVelocity;
    return b->binding()->body ? gl(b->binding()->body->getLinearVelocity()) : b->velocity();
  };
  // The objects told about a collider's contact: its own and its body's, once each.
  struct Receivers {
    GameObject* objects[2];
    int count = 1;
    GameObject** begin() { return objects; }
    GameObject** end() { return objects + count; }
  };
  auto receivers = [&](Collider& c) {
    Receivers out{{&c.gameObject(), nullptr}};
    if (Rigidbody* b = movingBody(c, m))
      if (&b->gameObject() != &c.gameObject()) out.objects[out.count++] = &b->gameObject();
    return out;
  };
  // A component whose base implementation of a hook has run (it does not override it) is
  // skipped for that hook; a side none of whose receivers handles the event costs no more than
  // that look, and the contact points are copied for the first side that is told.
  static constexpr std::uint32_t kMissing[2][3] = {
      {Behaviour::kMissingCollisionEnter, Behaviour::kMissingCollisionStay, Behaviour::kMissingCollisionExit},
      {Behaviour::kMissingTriggerEnter, Behaviour::kMissingTriggerStay, Behaviour::kMissingTriggerExit}};
  const auto handled = [](Receivers& to, std::uint32_t missing) {
    for (GameObject* o : to)
      for (const auto& comp : o->components())
        if (!(comp->missingContactHooks() & missing) && !comp->destroyed()) return true;
    return false;
  };
  Collision col;
  for (const Impl::Event& e : events) {
    const Impl::Pair& pair = e.from->pairs[e.pair];
    const std::uint32_t missing = kMissing[pair.trigger ? 1 : 0][static_cast<int>(e.phase)];
    bool copied = false, turned = false;  // col.contacts: the points copied, turned for side 1
    for (int side = 0; side < 2; ++side) {
      // Hooks may destroy or disable colliders: after any went, both are looked up again.
      const bool kept = m.colliderRemovals == removals;
      Collider* self = side == 0 ? (kept ? pair.a : m.collider(pair.key.a)) : (kept ? pair.b : m.collider(pair.key.b));
      Collider* other = side == 0 ? (kept ? pair.b : m.collider(pair.key.b)) : (kept ? pair.a : m.collider(pair.key.a));
      if (!self || !other) break;
      Receivers to = receivers(*self);
      if (!handled(to, missing)) continue;
      Ref<Collider> otherRef(other);
      if (!pair.trigger) {
        if (!copied) {
          copied = true;
          col.contacts.clear();
          for (std::uint32_t r = pair.firstRun; r < pair.firstRun + pair.runs; ++r) {
            const Impl::Run& run = e.from->runs[r];
            col.contacts.insert(col.contacts.end(), e.from->points.begin() + run.first,
                                e.from->points.begin() + run.first + run.count);
          }
        }
        col.gameObject = &other->gameObject();
        col.collider = other;
        const bool before = e.phase == Phase::Enter;
        col.relativeVelocity = velocityOf(*other, before) - velocityOf(*self, before);
        // the points as the first side sees them, turned round for the second
        if (side == 1 && !turned) {
          turned = true;
          for (ContactPoint& p : col.contacts) p.normal = -p.normal;
        }
      }
      for (GameObject* o : to) {
        for (std::size_t i = 0; i < o->components().size(); ++i) {
          Behaviour* comp = o->components()[i].get();
          if (comp->destroyed() || !otherRef || (comp->missingContactHooks() & missing)) continue;
          callHook(*comp, pair.trigger, e.phase, *other, col);
        }
      }
    }
  }
}

// Interpolating bodies show a pose between their last two steps.
void PhysicsWorld::animate(float) {
  Impl& m = *impl_;
  const Time& time = engine_->time();
  if (time.fixedDeltaTime <= 0) return;
  const float alpha = static_cast<float>(std::clamp((time.time - time.fixedTime) / time.fixedDeltaTime, 0.0, 1.0));
  for (Rigidbody* b : m.bodies) {
    if (b->interpolation != RigidbodyInterpolation::Interpolate) continue;
    Rigidbody::Binding& bb = *b->binding_;
    if (bb.kinematic || !bb.body) continue;
    if (!samePose(b->transform().position(), b->transform().rotation(), bb.writtenPos, bb.writtenRot)) continue;
    const glm::vec3 p = glm::mix(bb.prevPos, bb.currPos, alpha);
    const glm::quat q = glm::slerp(bb.prevRot, bb.currRot, alpha);
    Transform& t = b->transform();
    t.setPosition(p);
    t.setRotation(q);
    bb.writtenPos = p;
    bb.writtenRot = q;
  }
}

// =============================================================================================
// Inspection

std::vector<Collider*> PhysicsWorld::staticColliders() const {
  std::vector<Collider*> out;
  for (auto& [id, c] : impl_->colliders)
    if (!c->isTrigger && !ownerBody(*c, *impl_) && !(c->kind() != Collider::Kind::Mesh && movingBody(*c, *impl_)))
      out.push_back(c);
  return out;
}

void PhysicsWorld::appendTriangles(const Collider& c, std::vector<glm::vec3>& out) const {
  const Transform& t = c.gameObject().transform();
  if (c.kind() == Collider::Kind::Mesh) {
    auto& mc = static_cast<const MeshCollider&>(c);
    const glm::mat4 m = t.localToWorldMatrix();
    for (std::size_t i = 0; i + 2 < mc.indices.size(); i += 3) {
      if (mc.indices[i] >= mc.vertices.size() || mc.indices[i + 1] >= mc.vertices.size() ||
          mc.indices[i + 2] >= mc.vertices.size())
        continue;
      for (int k = 0; k < 3; ++k) out.push_back(glm::vec3(m * glm::vec4(mc.vertices[mc.indices[i + k]], 1.0f)));
    }
    return;
  }
  // boxes exactly; spheres and capsules by their bounding box
  glm::vec3 half(0.5f);
  if (c.kind() == Collider::Kind::Box) {
    half = static_cast<const BoxCollider&>(c).size * 0.5f;
  } else if (c.kind() == Collider::Kind::Sphere) {
    half = glm::vec3(static_cast<const SphereCollider&>(c).radius);
  } else {
    auto& cap = static_cast<const CapsuleCollider&>(c);
    half = glm::vec3(cap.radius);
    half[std::clamp(cap.direction, 0, 2)] = std::max(cap.radius, cap.height * 0.5f);
  }
  const glm::mat4 m = t.localToWorldMatrix();
  auto corner = [&](int i) {
    glm::vec3 l = c.center + glm::vec3(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
    return glm::vec3(m * glm::vec4(l, 1.0f));
  };
  // faces as quads of corner indices, wound outward
  static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : kFaces) {
    const glm::vec3 a = corner(f[0]), b = corner(f[1]), d = corner(f[2]), e = corner(f[3]);
    out.insert(out.end(), {a, b, d, a, d, e});
  }
}

namespace {
class LineCollector : public btIDebugDraw {
 public:
  explicit LineCollector(std::vector<DebugLine>& out) : out_(out) {}
  void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override {
    out_.push_back({gl(from), gl(to), gl(color)});
  }
  void drawContactPoint(const btVector3& p, const btVector3& n, btScalar, int, const btVector3& color) override {
    out_.push_back({gl(p), gl(p + n * 0.3f), gl(color)});
  }
  void reportErrorWarning(const char*) override {}
  void draw3dText(const btVector3&, const char*) override {}
  void setDebugMode(int mode) override { mode_ = mode; }
  int getDebugMode() const override { return mode_; }

 private:
  std::vector<DebugLine>& out_;
  int mode_ = DBG_DrawWireframe | DBG_DrawConstraints;
};
}  // namespace

void PhysicsWorld::debugLines(std::vector<DebugLine>& out) const {
  Impl& m = *impl_;
  LineCollector collector(out);
  m.world->setDebugDrawer(&collector);
  m.world->debugDrawWorld();
  m.world->setDebugDrawer(nullptr);
  // the last step's touching points, as the contact events had them
  for (const Impl::Pair& pair : m.contacts.pairs) {
    if (pair.gone) continue;
    for (std::uint32_t r = pair.firstRun; r < pair.firstRun + pair.runs; ++r) {
      const Impl::Run& run = m.contacts.runs[r];
      for (std::uint32_t i = run.first; i < run.first + run.count; ++i) {
        const ContactPoint& p = m.contacts.points[i];
        out.push_back({p.point, p.point + p.normal * 0.4f, {1.0f, 0.2f, 0.2f}});
      }
    }
  }
}

}  // namespace ql
