// Transform: local pose, parenting and the world-space queries derived from it.
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>

#include "platform/engine.h"

namespace ql {

// Builds rotations from Euler angles or a look direction, and keeps a tree of local poses from
// which world values are computed on demand. World queries recurse through parent_ up to the root
// and cache nothing, so a change to a local field shows in the next query of its descendants.
// World setters go the other way, undoing the parent's pose before storing local values. Only
// setParent relinks the tree, changing parent_ and both child lists together.
glm::quat eulerToQuat(const glm::vec3& deg) {
  // Z, then X, then Y (yaw applied last), the usual order of game engines.
  const glm::vec3 r = glm::radians(deg);
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

glm::vec3 quatToEuler(const glm::quat& q) {
  const glm::mat4 m = glm::mat4_cast(q);
  float x = 0, y = 0, z = 0;
  // The Y, X, Z order must match the product in eulerToQuat, or angles would not survive a round
  // trip.
  glm::extractEulerAngleYXZ(m, y, x, z);
  glm::vec3 deg = glm::degrees(glm::vec3(x, y, z));
  for (int i = 0; i < 3; ++i) {
    if (deg[i] < 0) deg[i] += 360.0f;
    // Needed after the addition too: a tiny negative such as -0.000001 plus 360 rounds to exactly
    // 360.0f, which becomes 0 here.
    if (deg[i] >= 360.0f) deg[i] -= 360.0f;
  }
  return deg;
}

glm::quat lookRotation(const glm::vec3& forward, const glm::vec3& up) {
  if (glm::length(forward) < 1e-6f) return glm::quat(1, 0, 0, 0);
  const glm::vec3 f = glm::normalize(forward);
  glm::vec3 r = glm::cross(up, f);
  // When up is parallel to forward the cross product vanishes, so world Z stands in; if forward
  // itself lies along Z, the next line uses X.
  if (glm::length(r) < 1e-6f) r = glm::cross(glm::vec3(0, 0, 1), f);
  if (glm::length(r) < 1e-6f) r = glm::vec3(1, 0, 0);
  r = glm::normalize(r);
  const glm::vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);
  return glm::normalize(glm::quat_cast(m));
}

Transform* Transform::find(std::string_view path) const {
  const Transform* cur = this;
  // Takes the first child matching each part and never backtracks, so a later sibling of the same
  // name is not tried. An empty path returns this transform, and "a/" gives the same result as
  // "a".
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->gameObject().name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // Starting at parent itself also rejects self-parenting, and checking before any change leaves
  // the tree intact on a throw.
  for (Transform* p = parent; p; p = p->parent_)
    if (p == this) throw std::logic_error("setParent would make a cycle");
  // The world pose must be read before parent_ changes, since these getters go through it.
  const glm::vec3 wp = position();
  const glm::quat wr = rotation();
  const glm::vec3 ws = lossyScale();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (worldPositionStays) {
    setPosition(wp);
    setRotation(wr);
    const glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1);
    // Per-axis division: world scale 2 under a parent scale of 4 stores 0.5.
    localScale = ws / glm::max(ps, glm::vec3(1e-6f));
  }
  owner_->engine().objectActivated(*owner_, owner_->activeInHierarchy());
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

glm::mat4 Transform::localMatrix() const {
  // Scale acts first, then rotation, then translation: (1,0,0) with scale 2, yaw 90 and position
  // (5,0,0) ends at (5,0,-2).
  glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition);
  m *= glm::mat4_cast(localRotation);
  return glm::scale(m, localScale);
}

glm::mat4 Transform::localToWorldMatrix() const {
  return parent_ ? parent_->localToWorldMatrix() * localMatrix() : localMatrix();
}

glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

glm::vec3 Transform::position() const {
  return parent_ ? glm::vec3(parent_->localToWorldMatrix() * glm::vec4(localPosition, 1.0f)) : localPosition;
}

void Transform::setPosition(const glm::vec3& world) {
  // Needs an invertible parent matrix, so no ancestor scale may be zero. With an unrotated root
  // parent at (10,0,0) and scale 2, world (14,0,0) stores (2,0,0).
  localPosition = parent_ ? glm::vec3(parent_->worldToLocalMatrix() * glm::vec4(world, 1.0f)) : world;
}

glm::quat Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation : localRotation; }

void Transform::setRotation(const glm::quat& world) {
  localRotation = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * world) : glm::normalize(world);
}

glm::vec3 Transform::eulerAngles() const { return quatToEuler(rotation()); }
void Transform::setEulerAngles(const glm::vec3& deg) { setRotation(eulerToQuat(deg)); }
glm::vec3 Transform::localEulerAngles() const { return quatToEuler(localRotation); }
void Transform::setLocalEulerAngles(const glm::vec3& deg) { localRotation = eulerToQuat(deg); }

// Multiplies per axis and ignores rotation, so it is inexact when a rotated child sits under a
// non-uniformly scaled parent.
glm::vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale : localScale; }

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }

glm::vec3 Transform::transformPoint(const glm::vec3& local) const {
  return glm::vec3(localToWorldMatrix() * glm::vec4(local, 1.0f));
}
glm::vec3 Transform::inverseTransformPoint(const glm::vec3& world) const {
  return glm::vec3(worldToLocalMatrix() * glm::vec4(world, 1.0f));
}
// Applies rotation alone, so unlike transformPoint the result ignores position and scale.
glm::vec3 Transform::transformDirection(const glm::vec3& local) const { return rotation() * local; }
glm::vec3 Transform::inverseTransformDirection(const glm::vec3& world) const {
  return glm::inverse(rotation()) * world;
}

void Transform::translate(const glm::vec3& delta, bool worldSpace) {
  setPosition(position() + (worldSpace ? delta : rotation() * delta));
}

void Transform::rotate(const glm::vec3& eulerDeg, bool worldSpace) {
  const glm::quat q = eulerToQuat(eulerDeg);
  // Multiplying on the left turns about world axes, on the right about the object's own axes.
  if (worldSpace)
    setRotation(q * rotation());
  else
    localRotation = glm::normalize(localRotation * q);
}

void Transform::lookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp) {
  const glm::vec3 d = worldTarget - position();
  // A target at this position gives no direction, so the current rotation is kept.
  if (glm::length(d) > 1e-6f) setRotation(lookRotation(d, worldUp));
}

}  // namespace ql
