// Physics queries over Bullet: rays, sphere casts, lines and sphere overlaps, with the layer,
// trigger and own-object filters.
#include <algorithm>
#include <cmath>

#include "platform/physics/sweep.h"
#include "platform/physics/world_impl.h"

namespace ql {

namespace {

constexpr float kFarthest = 10000.0f;  // "infinite" queries stop here (Bullet needs an end)

// What one query lets through, applied twice: proxyOk on broadphase candidates, then accepts on
// the collider a hit resolves to. The second test is needed because a compound's children can
// differ in layer or object.
struct Filter {
  int layerMask;
  bool triggers;
  const GameObject* skip;

  // Before the narrow phase (Bullet's exact sweep or ray test, the costly part): whatever the
  // per-collider test below would refuse is refused here already where a whole object can be
  // judged: a lone shape by its collider, a body of several by its object under the skipped one
  // (a character's own capsule and bones, which its casts start inside).
  bool proxyOk(const btBroadphaseProxy* proxy) const {
    if (proxy->m_collisionFilterMask == 0) return false;  // a body with detectCollisions off
    // syncColliders gives trigger objects this group, so they are dropped without looking up their
    // collider.
    if (!triggers && (proxy->m_collisionFilterGroup & group::kTrigger)) return false;
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!object) return true;
    // A compound cannot be resolved without a child index, so only a lone shape is judged by its
    // collider here.
    if (!object->getCollisionShape()->isCompound()) {
      const Collider* c = colliderOf(object, -1);
      return !c || accepts(c);
    }
    // A compound's colliders sit on or below the body's object, so a skipped object at or above
    // the body covers them all. One further down covers only some of them and is left to accepts.
    if (skip)
      if (const btRigidBody* rb = btRigidBody::upcast(object))
        if (const auto* body = static_cast<const Rigidbody*>(rb->getUserPointer()))
          for (const Transform* t = &body->transform(); t; t = t->parent())
            if (&t->gameObject() == skip) return false;
    return true;
  }
  bool accepts(const Collider* c) const {
    if (!c || !c->isActiveAndEnabled()) return false;
    // Reads the component's present flag, which may have changed since the last sync chose the
    // broadphase group.
    if (c->isTrigger && !triggers) return false;
    const GameObject& o = c->gameObject();
    // The range is checked first because shifting by a negative or too large count is undefined. A
    // mask of 5 (binary 101) lets through layers 0 and 2.
    if (o.layer < 0 || o.layer > 31 || !(layerMask & (1 << o.layer))) return false;
    // Walks up the parents, so skipping a character's root also skips the colliders on its limbs.
    if (skip)
      for (const Transform* t = &o.transform(); t; t = t->parent())
        if (&t->gameObject() == skip) return false;
    return true;
  }
};

// Settles UseGlobal against the world's setting once per query; any value other than Collide and
// UseGlobal leaves triggers out.
Filter makeFilter(const QueryFilter& f, bool globalTriggers) {
  bool triggers = f.triggers == QueryTriggerInteraction::Collide ||
                  (f.triggers == QueryTriggerInteraction::UseGlobal && globalTriggers);
  return {f.layerMask, triggers, f.skip};
}

// Needs a non-null collider; the callers run accepts first, which refuses null.
RaycastHit makeHit(Collider* c, const glm::vec3& point, const glm::vec3& normal, float distance) {
  RaycastHit h;
  h.point = point;
  // A zero normal is passed on as it is, since normalising it would give NaN.
  h.normal = glm::length(normal) > 1e-6f ? glm::normalize(normal) : normal;
  h.distance = distance;
  h.collider = c;
  h.rigidbody = c->attachedRigidbody();
  h.gameObject = &c->gameObject();
  return h;
}

// Bullet reports some normals in the object's frame. A direction needs only the rotation, not the
// object's position.
glm::vec3 worldNormal(const btCollisionObject* o, const btVector3& n, bool inWorld) {
  return gl(inWorld ? n : o->getWorldTransform().getBasis() * n);
}

// Collects ray hits from two sources, the closed-form box test and Bullet's callbacks, both ending
// in take. With all off, m_closestHitFraction shrinks with each accepted hit and farther ones are
// culled; with all on it stays at its start value of 1, so nothing is culled by distance.
struct RayCollect : btCollisionWorld::RayResultCallback {
  RayCollect(const Filter& f, const btVector3& from, const btVector3& to, float length, bool all)
      : filter(f), from(from), to(to), length(length), all(all) {}
  // A lone box the ray starts outside of is met here in closed form (Bullet's ray test of a
  // convex shape iterates) and then refused to Bullet; a ray starting in or on it, and other
  // shapes, go on to Bullet.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!filter.proxyOk(proxy)) return false;
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!object || object->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) return true;
    const auto* box = static_cast<const btBoxShape*>(object->getCollisionShape());
    SweepHit s;
    // A radius of 0 makes the sphere sweep a ray test; the box's margin still rounds it, as in
    // Bullet.
    switch (sweepSphereBox(from, to, 0, object->getWorldTransform(), box->getHalfExtentsWithoutMargin(),
                           box->getMargin(), s)) {
      case Sweep::StartsTouching: return true;
      case Sweep::Hit:
        // This path bypasses Bullet's own comparison with the nearest hit, so it is made here. The
        // cast is needed because Bullet declares needsCollision const, though this one records
        // hits.
        if (s.fraction < m_closestHitFraction)
          const_cast<RayCollect*>(this)->take(object, -1, s.fraction, gl(s.normal));
        // Refused even after a hit, or Bullet would test the same box again.
        return false;
      case Sweep::Miss: return false;
    }
    return false;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // For a compound Bullet puts the child's index into m_triangleIndex. For a mesh it is a
    // triangle, which colliderOf ignores because the shape is not a compound.
    const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    return take(r.m_collisionObject, child, r.m_hitFraction,
                worldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorldSpace));
  }
  // The returned fraction is where Bullet cuts off the rest of the ray. Returning the old value
  // for a refused collider lets the ray pass through it to what lies behind.
  btScalar take(const btCollisionObject* object, int child, float f, const glm::vec3& normal) {
    Collider* c = colliderOf(object, child);
    if (!filter.accepts(c)) return m_closestHitFraction;
    const glm::vec3 point = gl(from.lerp(to, f));
    // f is a share of the whole ray: 0.25 on a ray of length 20 is a distance of 5.
    RaycastHit h = makeHit(c, point, normal, f * length);
    m_collisionObject = object;
    if (all) {
      // one hit per collider (a mesh may report several triangles)
      auto it = std::find_if(hits.begin(), hits.end(), [&](const RaycastHit& x) { return x.collider == c; });
      if (it == hits.end()) hits.push_back(h);
      else if (h.distance < it->distance) *it = h;
      // The ray is not shortened, so colliders farther along are still reported.
      return m_closestHitFraction;
    }
    // Hits reach this point only when nearer than the one kept, so the new one simply replaces it.
    hits.assign(1, h);
    m_closestHitFraction = f;
    return f;
  }
  Filter filter;
  btVector3 from, to;
  float length;
  bool all;
  std::vector<RaycastHit> hits;
};

// Keeps the nearest hit of a sphere cast. Like RayCollect it meets lone boxes inside
// needsCollision and takes the other shapes through addSingleResult, with m_closestHitFraction
// shared between the two so they compete on equal terms.
struct SweepClosest : btCollisionWorld::ConvexResultCallback {
  SweepClosest(const Filter& f, float length, const btVector3& from, const btVector3& to, btScalar radius)
      : filter(f), length(length), from(from), to(to), radius(radius) {}
  // A lone box (the level's geometry, the crates) is swept here in closed form, which costs a
  // small part of Bullet's iterative cast, and is then refused to Bullet; other shapes go on.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!filter.proxyOk(proxy)) return false;
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!object || object->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) return true;
    const auto* box = static_cast<const btBoxShape*>(object->getCollisionShape());
    SweepHit s;
    // StartsTouching is treated like a miss: a box the sphere already touches gives no hit, in
    // line with the test for a zero fraction in addSingleResult.
    if (sweepSphereBox(from, to, radius, object->getWorldTransform(), box->getHalfExtentsWithoutMargin(),
                       box->getMargin(), s) == Sweep::Hit &&
        s.fraction < m_closestHitFraction)
      const_cast<SweepClosest*>(this)->take(object, s);
    return false;
  }
  void take(const btCollisionObject* object, const SweepHit& s) {
    Collider* c = colliderOf(object, -1);
    if (!c || !filter.accepts(c)) return;
    hit = makeHit(c, gl(s.point), gl(s.normal), s.fraction * length);
    found = true;
    // Lowered only for an accepted collider, so a refused one cannot hide a valid hit behind it.
    m_closestHitFraction = s.fraction;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    if (r.m_hitFraction <= 0) return m_closestHitFraction;  // overlapping at the start
    const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = colliderOf(r.m_hitCollisionObject, child);
    if (!filter.accepts(c)) return m_closestHitFraction;
    // Despite its name, m_hitPointLocal is in world space in Bullet's convex casts; only the
    // normal may need turning.
    hit = makeHit(c, gl(r.m_hitPointLocal), worldNormal(r.m_hitCollisionObject, r.m_hitNormalLocal, normalInWorldSpace),
                  r.m_hitFraction * length);
    found = true;
    m_closestHitFraction = r.m_hitFraction;
    return r.m_hitFraction;
  }
  Filter filter;
  float length;
  btVector3 from, to;
  btScalar radius;
  bool found = false;
  RaycastHit hit;
};

// Gathers the colliders a probe sphere touches, from Bullet's contact points and from the box test
// in overlapSphere.
struct OverlapCollect : btCollisionWorld::ContactResultCallback {
  OverlapCollect(const Filter& f, const btCollisionObject* probe) : filter(f), probe(probe) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.proxyOk(proxy); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    // Bullet also reports points of shapes that are near but still apart, with a positive
    // distance; these are not overlaps.
    if (cp.getDistance() > 0) return 0;
    // Bullet may pass the pair in either order, so the probe is told apart by its address.
    const btCollisionObjectWrapper* other = w0->getCollisionObject() == probe ? w1 : w0;
    Collider* c = colliderOf(other);
    if (filter.accepts(c)) found.insert(c->physicsId());
    return 0;
  }
  Filter filter;
  const btCollisionObject* probe;
  // A set of ids, so a collider with several contact points counts once and the result comes out
  // in id order.
  std::set<std::uint64_t> found;
};

}  // namespace

bool PhysicsWorld::raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
                           const QueryFilter& filter) {
  const float len = glm::length(direction);
  // Written as a negation so that NaN fails as well. An infinite distance passes and is cut to
  // kFarthest below.
  if (len < 1e-9f || !(maxDistance > 0) || std::isnan(maxDistance)) return false;
  // Must come before the test, so that Bullet has the colliders and poses of now; it syncs only if
  // auto sync is on or members came or went.
  syncForQuery();
  const float dist = std::min(maxDistance, kFarthest);
  // The direction need not be unit length: (0, 0, 2) with a maxDistance of 5 ends 5 units ahead.
  const btVector3 from = bt(origin), to = bt(origin + direction / len * dist);
  RayCollect cb(makeFilter(filter, queriesHitTriggers), from, to, dist, false);
  impl_->world->rayTest(from, to, cb);
  if (cb.hits.empty()) return false;
  // hit may be null when only the answer matters; on a miss it is left untouched.
  if (hit) *hit = cb.hits.front();
  return true;
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                                 const QueryFilter& filter) {
  const float len = glm::length(direction);
  if (len < 1e-9f || !(maxDistance > 0) || std::isnan(maxDistance)) return {};
  syncForQuery();
  const float dist = std::min(maxDistance, kFarthest);
  const btVector3 from = bt(origin), to = bt(origin + direction / len * dist);
  RayCollect cb(makeFilter(filter, queriesHitTriggers), from, to, dist, true);
  impl_->world->rayTest(from, to, cb);
  // Hits arrive in broadphase order. Equal distances are settled by collider id, so the same scene
  // gives the same list.
  std::stable_sort(cb.hits.begin(), cb.hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.collider->physicsId() < b.collider->physicsId();
  });
  return cb.hits;
}

bool PhysicsWorld::sphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit* hit,
                              float maxDistance, const QueryFilter& filter) {
  const float len = glm::length(direction);
  if (len < 1e-9f || !(maxDistance > 0) || std::isnan(maxDistance) || !(radius > 0)) return false;
  syncForQuery();
  const float dist = std::min(maxDistance, kFarthest);
  // One sphere shape per world, resized here and in overlapSphere, so two such queries on a world
  // must not run at once.
  btSphereShape& sphere = impl_->querySphere;
  sphere.setUnscaledRadius(radius);
  const btTransform from(btQuaternion::getIdentity(), bt(origin));
  const btTransform to(btQuaternion::getIdentity(), bt(origin + direction / len * dist));
  SweepClosest cb(makeFilter(filter, queriesHitTriggers), dist, from.getOrigin(), to.getOrigin(), radius);
  // The candidates are the objects whose bounds the sphere's swept box overlaps and whose
  // bounds grown by the radius the centre's segment crosses: the broadphase's box query and a
  // slab test cost less than its ray walk (which tests the segment against every tree node),
  // for the short casts the game makes. Each candidate then goes as Bullet's sweep test sends it.
  struct Candidates : btBroadphaseAabbCallback {
    Candidates(SweepClosest& cb, const btConvexShape& shape, btScalar r, const btTransform& from, const btTransform& to)
        : cb(cb), shape(shape), r(r), from(from), to(to), move(to.getOrigin() - from.getOrigin()) {}
    // Returning true just moves on to the next candidate, whether this one was refused or tested.
    bool process(const btBroadphaseProxy* proxy) override {
      // The share of the move spent inside the grown bounds, narrowed axis by axis. Moving from 0
      // to 10 with bounds 4 to 6 and radius 1, the slab is 3 to 7, so enter is 0.3 and leave 0.7.
      btScalar enter = 0, leave = 1;
      for (int i = 0; i < 3; ++i) {
        const btScalar lo = proxy->m_aabbMin[i] - r, hi = proxy->m_aabbMax[i] + r, p = from.getOrigin()[i];
        // With no movement along an axis the division would blow up; the start alone decides
        // whether the slab is missed.
        if (std::fabs(move[i]) < 1e-12f) {
          if (p < lo || p > hi) return true;
          continue;
        }
        btScalar t1 = (lo - p) / move[i], t2 = (hi - p) / move[i];
        if (t1 > t2) std::swap(t1, t2);
        enter = std::max(enter, t1);
        leave = std::min(leave, t2);
        // The centre leaves one slab before it enters another, so it misses the bounds.
        if (enter > leave) return true;
      }
      auto* proxyMutable = const_cast<btBroadphaseProxy*>(proxy);
      // A lone box is finished inside this call, its hit recorded if there was one; true means
      // Bullet still has to test the shape.
      if (!cb.needsCollision(proxyMutable)) return true;
      auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
      // Results come back through cb.addSingleResult, which lowers the fraction that later
      // candidates must beat.
      btCollisionWorld::objectQuerySingle(&shape, from, to, object, object->getCollisionShape(),
                                          object->getWorldTransform(), cb, 0.0f);
      return true;
    }
    SweepClosest& cb;
    const btConvexShape& shape;
    btScalar r;
    const btTransform &from, &to;
    // The full displacement, not a unit direction, so the slab times are fractions like Bullet's.
    btVector3 move;
  } candidates(cb, sphere, radius, from, to);
  btVector3 lo = from.getOrigin(), hi = from.getOrigin();
  // The box spans both ends whichever way the cast goes, then grows by the radius to hold the
  // whole sphere.
  lo.setMin(to.getOrigin());
  hi.setMax(to.getOrigin());
  const btVector3 grow(radius, radius, radius);
  impl_->broadphase->aabbTest(lo - grow, hi + grow, candidates);
  if (!cb.found) return false;
  if (hit) *hit = cb.hit;
  return true;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const glm::vec3& position, float radius, const QueryFilter& filter) {
  if (!(radius > 0)) return {};
  syncForQuery();
  btSphereShape& sphere = impl_->querySphere;
  sphere.setUnscaledRadius(radius);
  // The probe gives contactPairTest an object to hold the sphere; it is not added to the world
  // here.
  btCollisionObject& probe = impl_->queryProbe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(position)));
  OverlapCollect cb(makeFilter(filter, queriesHitTriggers), &probe);
  // The candidates are the objects whose bounds the sphere's box overlaps; a lone box (the
  // level's blocks, the crates) is met in closed form, the rest as Bullet's contact test meets
  // them (its collision algorithm for the pair, set up per call).
  struct Candidates : btBroadphaseAabbCallback {
    Candidates(OverlapCollect& cb, btCollisionWorld& world, const btVector3& centre, btScalar radius)
        : cb(cb), world(world), centre(centre), radius(radius) {}
    bool process(const btBroadphaseProxy* proxy) override {
      auto* proxyMutable = const_cast<btBroadphaseProxy*>(proxy);
      if (!cb.needsCollision(proxyMutable)) return true;
      auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
      // The contact test below needs a real object other than the probe itself.
      if (!object || object == cb.probe) return true;
      const btCollisionShape* shape = object->getCollisionShape();
      if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        const auto* box = static_cast<const btBoxShape*>(shape);
        if (sphereTouchesBox(centre, radius, object->getWorldTransform(), box->getHalfExtentsWithoutMargin(),
                             box->getMargin()))
          if (Collider* c = colliderOf(object, -1); cb.filter.accepts(c)) cb.found.insert(c->physicsId());
        // Answered either way, so the box skips the costlier contact test.
        return true;
      }
      // Calls cb.addSingleResult for the contact points found; a compound's children are resolved
      // there one by one.
      world.contactPairTest(const_cast<btCollisionObject*>(cb.probe), object, cb);
      return true;
    }
    OverlapCollect& cb;
    btCollisionWorld& world;
    btVector3 centre;
    btScalar radius;
  } candidates(cb, *impl_->world, bt(position), radius);
  const btVector3 grow(radius, radius, radius);
  impl_->broadphase->aabbTest(bt(position) - grow, bt(position) + grow, candidates);
  std::vector<Collider*> out;
  // Ids become pointers again here, in ascending order.
  for (std::uint64_t id : cb.found)
    if (Collider* c = impl_->collider(id)) out.push_back(c);
  return out;
}

// =============================================================================================
// The script-facing functions: the current engine's world

namespace physics {
// These functions forward to the world PhysicsWorld::current gives at the time of the call, so a
// setting changed here belongs to that world alone.
bool queriesHitTriggers() { return PhysicsWorld::current().queriesHitTriggers; }
void setQueriesHitTriggers(bool on) { PhysicsWorld::current().queriesHitTriggers = on; }
void syncTransforms() { PhysicsWorld::current().sync(); }
bool autoSyncTransforms() { return PhysicsWorld::current().autoSyncTransforms; }
void setAutoSyncTransforms(bool on) { PhysicsWorld::current().autoSyncTransforms = on; }
glm::vec3 gravity() { return PhysicsWorld::current().gravity(); }
void setGravity(const glm::vec3& g) { PhysicsWorld::current().setGravity(g); }

bool raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
             const QueryFilter& filter) {
  return PhysicsWorld::current().raycast(origin, direction, hit, maxDistance, filter);
}
std::vector<RaycastHit> raycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                   const QueryFilter& filter) {
  return PhysicsWorld::current().raycastAll(origin, direction, maxDistance, filter);
}
bool sphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
                const QueryFilter& filter) {
  return PhysicsWorld::current().sphereCast(origin, radius, direction, hit, maxDistance, filter);
}
// Passes the unnormalised difference as the direction, which raycast scales itself, and its length
// as the limit. Points closer than 1e-9 have no direction and give no hit; lines longer than
// kFarthest are cut there.
bool linecast(const glm::vec3& start, const glm::vec3& end, RaycastHit* hit, const QueryFilter& filter) {
  const glm::vec3 d = end - start;
  const float len = glm::length(d);
  if (len < 1e-9f) return false;
  return PhysicsWorld::current().raycast(start, d, hit, len, filter);
}
std::vector<Collider*> overlapSphere(const glm::vec3& position, float radius, const QueryFilter& filter) {
  return PhysicsWorld::current().overlapSphere(position, radius, filter);
}
// Goes by the collider's own engine instead of the current one, since ids and ignore pairs belong
// to a world. Both colliders are expected to share that engine: the pair is stored in a's world.
void ignoreCollision(Collider& a, Collider& b, bool ignore) {
  PhysicsWorld::of(a.engine()).ignoreCollision(a, b, ignore);
}
bool getIgnoreCollision(const Collider& a, const Collider& b) { return PhysicsWorld::of(a.engine()).ignoring(a, b); }
}  // namespace physics

}  // namespace ql
