// The closed-form sphere sweep against boxes, checked against Bullet's own convex cast (which the
// queries used for boxes before) on seeded random boxes and moves, and on the cases that matter.
#include <gtest/gtest.h>

#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/physics/sweep.h"

namespace ql {
namespace {

// Bullet's cast as its world's sweep test runs it for one convex object.
bool bulletSweep(const btVector3& from, const btVector3& to, btScalar radius, const btTransform& place, btBoxShape& box,
                 SweepHit& out) {
  btSphereShape sphere(radius);
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  btContinuousConvexCollision cast(&sphere, &box, &simplex, &epa);
  btConvexCast::CastResult result;
  result.m_allowedPenetration = 0;
  const btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
  if (!cast.calcTimeOfImpact(a, b, place, place, result) || result.m_fraction <= 0) return false;
  if (result.m_normal.length2() <= 0.0001f) return false;
  out.fraction = result.m_fraction;
  out.normal = result.m_normal.normalized();
  out.point = result.m_hitPoint;
  return true;
}

// How near the centre's path comes to the rounded box, less the sphere's radius (sampled).
btScalar nearestGap(const btVector3& from, const btVector3& to, btScalar radius, const btTransform& place,
                    const btBoxShape& box) {
  const btVector3 half = box.getHalfExtentsWithoutMargin();
  btScalar best = 1e9f;
  for (int s = 0; s <= 4000; ++s) {
    const btVector3 c = place.invXform(from.lerp(to, s / 4000.0f));
    btVector3 q(std::clamp(c.x(), -half.x(), half.x()), std::clamp(c.y(), -half.y(), half.y()),
                std::clamp(c.z(), -half.z(), half.z()));
    best = std::min(best, (c - q).length() - radius - box.getMargin());
  }
  return best;
}

TEST(SphereBoxSweep, AgreesWithBulletsCastOnRandomBoxesAndMoves) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1), size(0.1f, 3), rad(0.05f, 0.6f);
  int hits = 0, borderline = 0;
  for (int n = 0; n < 3000; ++n) {
    btBoxShape box(btVector3(size(rng), size(rng), size(rng)));
    btQuaternion q(u(rng), u(rng), u(rng), u(rng) + 1.5f);
    q.normalize();
    const btTransform place(n % 3 == 0 ? btQuaternion::getIdentity() : q, btVector3(u(rng), u(rng), u(rng)));
    const btScalar radius = rad(rng);
    const btVector3 from = place.getOrigin() + btVector3(u(rng), u(rng), u(rng)) * 6;
    const btVector3 to = place.getOrigin() + btVector3(u(rng), u(rng), u(rng)) * 6;
    SweepHit ours, theirs;
    const bool a =
        sweepSphereBox(from, to, radius, place, box.getHalfExtentsWithoutMargin(), box.getMargin(), ours) == Sweep::Hit;
    const bool b = bulletSweep(from, to, radius, place, box, theirs);
    const btScalar length = (to - from).length();
    if (a != b) {
      // only where the path grazes the box or starts against it, within Bullet's tolerance
      const btScalar gap = nearestGap(from, to, radius, place, box);
      EXPECT_LT(std::fabs(gap), 0.01f) << "case " << n << " ours " << a << " Bullet's " << b;
      ++borderline;
      continue;
    }
    if (!a) continue;
    ++hits;
    EXPECT_NEAR(ours.fraction * length, theirs.fraction * length, 0.01f) << "case " << n;
    EXPECT_GT(ours.normal.dot(theirs.normal), 0.99f) << "case " << n;
    EXPECT_LT((ours.point - theirs.point).length(), 0.02f) << "case " << n;
  }
  EXPECT_GT(hits, 500);
  EXPECT_LT(borderline, 30);
}

// Rays (radius 0), checked against the box's distance sampled along the ray (Bullet's own ray
// test of a box iterates only to about a centimetre, and now and then misses a box it crosses).
TEST(SphereBoxSweep, RaysMeetTheRoundedBoxWhereTheSampledDistanceReachesZero) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1), size(0.1f, 3);
  int hits = 0, misses = 0, inside = 0;
  for (int n = 0; n < 2000; ++n) {
    btBoxShape box(btVector3(size(rng), size(rng), size(rng)));
    btQuaternion q(u(rng), u(rng), u(rng), u(rng) + 1.5f);
    q.normalize();
    const btTransform place(n % 3 == 0 ? btQuaternion::getIdentity() : q, btVector3(u(rng), u(rng), u(rng)));
    const btVector3 from = place.getOrigin() + btVector3(u(rng), u(rng), u(rng)) * 6;
    const btVector3 to = place.getOrigin() + btVector3(u(rng), u(rng), u(rng)) * 6;
    SweepHit ours;
    const Sweep a = sweepSphereBox(from, to, 0, place, box.getHalfExtentsWithoutMargin(), box.getMargin(), ours);
    if (a == Sweep::StartsTouching) {
      EXPECT_LT(nearestGap(from, from, 0, place, box), 0.0011f) << "case " << n;
      ++inside;
      continue;
    }
    const btScalar gap = nearestGap(from, to, 0, place, box);
    if (a == Sweep::Miss) {
      EXPECT_GT(gap, -0.002f) << "case " << n;
      ++misses;
      continue;
    }
    ++hits;
    const btScalar length = (to - from).length();
    // the hit is on the surface, and the ray is outside it up to there
    EXPECT_NEAR(nearestGap(from.lerp(to, ours.fraction), from.lerp(to, ours.fraction), 0, place, box), 0, 1e-4f)
        << "case " << n;
    if (ours.fraction * length > 0.01f) {
      EXPECT_GT(nearestGap(from, from.lerp(to, ours.fraction - 0.005f / length), 0, place, box), -1e-4f)
          << "case " << n;
    }
    EXPECT_LT((ours.point - from.lerp(to, ours.fraction)).length(), 1e-4f) << "case " << n;
    EXPECT_NEAR(ours.normal.length(), 1, 1e-4f) << "case " << n;
  }
  EXPECT_GT(hits, 300);
  EXPECT_GT(misses, 300);
  EXPECT_GT(inside, 15);
}

TEST(SphereBoxSweep, FacesEdgesCornersAndMisses) {
  btBoxShape box(btVector3(1, 1, 1));  // a 2 m cube, its edges rounded by the 0.04 margin
  const btTransform place(btQuaternion::getIdentity(), btVector3(0, 0, 0));
  const btVector3 half = box.getHalfExtentsWithoutMargin();
  struct Case {
    const char* what;
    btVector3 from, to;
    bool hit;
    btScalar fraction;
    btVector3 normal;
  };
  const float s = std::sqrt(0.5f);
  const Case cases[] = {
      {"straight down onto the top", {0, 3, 0}, {0, -1, 0}, true, 1.5f / 4, {0, 1, 0}},
      {"down past the side", {1.6f, 3, 0}, {1.6f, -3, 0}, false, 0, {}},
      {"onto the edge, diagonally",
       {3, 3, 0},
       {0, 0, 0},
       true,
       (3 * std::sqrt(2.0f) - 0.96f * std::sqrt(2.0f) - 0.54f) / (3 * std::sqrt(2.0f)),
       {s, s, 0}},
      {"moving away", {0, 3, 0}, {0, 6, 0}, false, 0, {}},
      {"starting against it", {0, 1.5f, 0}, {0, -1, 0}, false, 0, {}},
      {"stopping short", {0, 3, 0}, {0, 1.6f, 0}, false, 0, {}},
  };
  for (const Case& c : cases) {
    SweepHit h;
    ASSERT_EQ(sweepSphereBox(c.from, c.to, 0.5f, place, half, box.getMargin(), h) == Sweep::Hit, c.hit) << c.what;
    if (!c.hit) continue;
    EXPECT_NEAR(h.fraction, c.fraction, 1e-4f) << c.what;
    EXPECT_GT(h.normal.dot(c.normal), 0.9999f) << c.what;
  }
}

// The closed-form sphere overlap of a box, checked against Bullet's own contact test of the pair
// (which overlap queries ran for boxes before) on seeded random boxes and spheres.
TEST(SphereBoxOverlap, AgreesWithBulletsContactTest) {
  struct Touch : btCollisionWorld::ContactResultCallback {
    bool touching = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
      if (cp.getDistance() <= 0) touching = true;
      return 0;
    }
  };
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &config);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1, 1), size(0.1f, 3), rad(0.05f, 1.5f);
  int touching = 0, apart = 0, borderline = 0;
  for (int n = 0; n < 3000; ++n) {
    btBoxShape box(btVector3(size(rng), size(rng), size(rng)));
    btQuaternion q(u(rng), u(rng), u(rng), u(rng) + 1.5f);
    q.normalize();
    const btTransform place(n % 3 == 0 ? btQuaternion::getIdentity() : q, btVector3(u(rng), u(rng), u(rng)));
    const btScalar radius = rad(rng);
    const btVector3 centre = place.getOrigin() + btVector3(u(rng), u(rng), u(rng)) * 4;
    btCollisionObject boxObject, sphereObject;
    boxObject.setCollisionShape(&box);
    boxObject.setWorldTransform(place);
    btSphereShape sphere(radius);
    sphereObject.setCollisionShape(&sphere);
    sphereObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), centre));
    Touch theirs;
    world.contactPairTest(&sphereObject, &boxObject, theirs);
    const bool ours =
        sphereTouchesBox(centre, radius, place, box.getHalfExtentsWithoutMargin(), box.getMargin());
    if (ours != theirs.touching) {
      // only where the sphere grazes the rounded box
      EXPECT_LT(std::fabs(nearestGap(centre, centre, radius, place, box)), 0.001f) << "case " << n;
      ++borderline;
      continue;
    }
    ++(ours ? touching : apart);
  }
  EXPECT_GT(touching, 500);
  EXPECT_GT(apart, 500);
  EXPECT_LT(borderline, 5);
}

}  // namespace
}  // namespace ql
