// Closed-form sweeps and overlaps for the shapes queries meet most (the level's boxes), in place
// of Bullet's iterative convex cast and its contact algorithms for them.
#pragma once

#include <btBulletDynamicsCommon.h>

namespace ql {

struct SweepHit {
  btScalar fraction = 1;      // of the way from `from` to `to`
  btVector3 point{0, 0, 0};   // on the box's surface, world space
  btVector3 normal{0, 1, 0};  // unit, from the box towards the sphere
};

enum class Sweep { Hit, Miss, StartsTouching };

// A sphere of `radius` (0: a ray) moved from `from` to `to` against a box shaped as Bullet
// shapes it: the box `half` (its half extents without the margin) rounded by `margin`, placed at
// `box`. The first touch within the move (`out`), as Bullet's convex cast finds it, without its
// iterations; StartsTouching when the sphere touches the box at the start already (within
// Bullet's cast tolerance of 1 mm), which Bullet's sphere cast reports as no hit.
Sweep sweepSphereBox(const btVector3& from, const btVector3& to, btScalar radius, const btTransform& box,
                     const btVector3& half, btScalar margin, SweepHit& out);

// Whether a sphere at `centre` touches or overlaps such a box (Bullet's contact distance of the
// pair at most 0).
bool sphereTouchesBox(const btVector3& centre, btScalar radius, const btTransform& box, const btVector3& half,
                      btScalar margin);

}  // namespace ql
