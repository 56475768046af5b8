// The closed-form sphere sweep against a rounded box: the ray of the sphere's centre against the
// box grown by the sphere's radius and the margin (faces grown flat, edges as capsules, corners
// as spheres), worked out in the box's own frame.
#include "platform/physics/sweep.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ql {

namespace {

constexpr btScalar kStartTouch = 0.001f;  // Bullet's convex cast counts this as touching at the start
constexpr btScalar kNone = std::numeric_limits<btScalar>::infinity();

// When p + t d (t >= 0) enters the ball at c of radius r; kNone if it never does. The start is
// outside every feature tested (the caller refused a start that touches).
btScalar enterBall(const btVector3& p, const btVector3& d, const btVector3& c, btScalar r) {
  const btVector3 m = p - c;
  const btScalar a = d.dot(d), b = m.dot(d), k = m.dot(m) - r * r;
  if (a <= 0 || b >= 0) return kNone;  // not moving, or moving away
  const btScalar disc = b * b - a * k;
  if (disc < 0) return kNone;
  return std::max<btScalar>(0, (-b - std::sqrt(disc)) / a);
}

// When p + t d enters the capsule round the box's edge along axis k through `mid` (its middle;
// the edge runs from -half[k] to +half[k] along k).
btScalar enterEdge(const btVector3& p, const btVector3& d, btVector3 mid, int k, btScalar halfK, btScalar r) {
  const int i = (k + 1) % 3, j = (k + 2) % 3;
  btScalar best = kNone;
  const btScalar mi = p[i] - mid[i], mj = p[j] - mid[j];
  const btScalar a = d[i] * d[i] + d[j] * d[j], b = mi * d[i] + mj * d[j], c = mi * mi + mj * mj - r * r;
  if (a > 1e-12f && b < 0) {
    const btScalar disc = b * b - a * c;
    if (disc < 0) return kNone;  // misses the infinite cylinder, so its end balls too
    const btScalar t = (-b - std::sqrt(disc)) / a;
    if (t >= 0 && std::fabs(p[k] + t * d[k]) <= halfK) best = t;
  }
  for (const btScalar end : {-halfK, halfK}) {
    mid[k] = end;
    best = std::min(best, enterBall(p, d, mid, r));
  }
  return best;
}

btVector3 clampToBox(const btVector3& p, const btVector3& half) {
  return {std::clamp(p.x(), -half.x(), half.x()), std::clamp(p.y(), -half.y(), half.y()),
          std::clamp(p.z(), -half.z(), half.z())};
}

}  // namespace

Sweep sweepSphereBox(const btVector3& from, const btVector3& to, btScalar radius, const btTransform& box,
                     const btVector3& half, btScalar margin, SweepHit& out) {
  const btScalar r = radius + margin;
  const btMatrix3x3& basis = box.getBasis();
  const btVector3 p = (from - box.getOrigin()) * basis;
  const btVector3 d = (to - from) * basis;
  if ((p - clampToBox(p, half)).length() - r <= kStartTouch) return Sweep::StartsTouching;

  // the box grown by r on every side
  btScalar tmin = 0, tmax = 1;
  for (int i = 0; i < 3; ++i) {
    const btScalar e = half[i] + r;
    if (std::fabs(d[i]) < 1e-12f) {
      if (std::fabs(p[i]) > e) return Sweep::Miss;
      continue;
    }
    btScalar t1 = (-e - p[i]) / d[i], t2 = (e - p[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return Sweep::Miss;
  }
  btScalar t = tmin;
  const btVector3 q = p + d * t;
  int side[3], outside = 0;
  for (int i = 0; i < 3; ++i) {
    side[i] = q[i] < -half[i] ? -1 : q[i] > half[i] ? 1 : 0;
    outside += side[i] != 0;
  }
  if (outside >= 2) {
    // entered where an edge or a corner is rounded: the capsules of the edges there
    btScalar best = kNone;
    for (int k = 0; k < 3; ++k) {
      if (outside == 2 && side[k] != 0) continue;
      btVector3 mid(0, 0, 0);
      for (int i = 0; i < 3; ++i)
        if (i != k) mid[i] = side[i] * half[i];
      best = std::min(best, enterEdge(p, d, mid, k, half[k], r));
    }
    if (!(best <= 1)) return Sweep::Miss;
    t = best;
  }
  if (t <= 0) return Sweep::Miss;

  const btVector3 centre = p + d * t;
  const btVector3 onBox = clampToBox(centre, half);
  btVector3 n = centre - onBox;
  const btScalar len = n.length();
  n = len > 1e-9f ? n / len : -d.normalized();
  out.fraction = t;
  out.normal = basis * n;
  out.point = box * (onBox + n * margin);
  return Sweep::Hit;
}

bool sphereTouchesBox(const btVector3& centre, btScalar radius, const btTransform& box, const btVector3& half,
                      btScalar margin) {
  const btVector3 c = box.invXform(centre);
  const btVector3 q(std::clamp(c.x(), -half.x(), half.x()), std::clamp(c.y(), -half.y(), half.y()),
                    std::clamp(c.z(), -half.z(), half.z()));
  const btScalar reach = radius + margin;
  return (c - q).length2() <= reach * reach;
}

}  // namespace ql
