// Transform: local pose, parenting and the world-space queries derived from it.
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <vector>

#include "platform/engine.h"

namespace ql {

namespace {

// An affine map as the three columns of its linear part and its translation: a transform's
// matrix without the constant bottom row, so composing two costs a 3x3 product instead of a
// 4x4 one. The sums run in the order glm's 4x4 products use, so the results are the ones the
// full matrices give (the dropped terms are exact zeros and ones).
struct Affine {
  glm::vec3 c0{1, 0, 0}, c1{0, 1, 0}, c2{0, 0, 1}, t{0.0f};

  // as a column of a 4x4 product M * (v, w): ((c0 x + c1 y) + c2 z) + t w
  glm::vec3 linear(const glm::vec3& v) const { return c0 * v.x + c1 * v.y + c2 * v.z; }
  // as M * vec4(p, 1) sums: (c0 x + c1 y) + (c2 z + t)
  glm::vec3 point(const glm::vec3& p) const { return (c0 * p.x + c1 * p.y) + (c2 * p.z + t); }

  Affine operator*(const Affine& b) const { return {linear(b.c0), linear(b.c1), linear(b.c2), linear(b.t) + t}; }
  glm::mat4 matrix() const {
    return glm::mat4(glm::vec4(c0, 0.0f), glm::vec4(c1, 0.0f), glm::vec4(c2, 0.0f), glm::vec4(t, 1.0f));
  }
  // The point this map takes to p: p less the translation, through the linear part's inverse.
  glm::vec3 pointBack(const glm::vec3& p) const { return glm::inverse(glm::mat3(c0, c1, c2)) * (p - t); }
  // The inverse map: the linear part's inverse (cofactors over the determinant), then the
  // translation taken back through it.
  Affine inverse() const {
    const glm::mat3 inv = glm::inverse(glm::mat3(c0, c1, c2));
    Affine r{inv[0], inv[1], inv[2], glm::vec3(0.0f)};
    r.t = -r.linear(t);
    return r;
  }
};

// A transform's own pose as an affine map: the rotation's columns times the scale, then the
// position (what translate * mat4_cast * scale builds, without the 4x4 products).
Affine localAffine(const Transform& t) {
  const glm::mat3 r = glm::mat3_cast(t.localRotation);
  return {r[0] * t.localScale.x, r[1] * t.localScale.y, r[2] * t.localScale.z, t.localPosition};
}

// A transform and its parents, to be walked from the root down (world values fold from the
// root: world(t) = world(parent) * local(t)). Deep hierarchies spill into the heap.
class Chain {
 public:
  explicit Chain(const Transform& t) {
    for (const Transform* p = &t; p; p = p->parent()) {
      if (n_ == kShallow) {
        deep_.assign(shallow_, shallow_ + n_);
        for (; p; p = p->parent()) deep_.push_back(p);
        break;
      }
      shallow_[n_++] = p;
    }
  }
  std::size_t size() const { return deep_.empty() ? n_ : deep_.size(); }
  // the i-th from the root
  const Transform& fromRoot(std::size_t i) const {
    const std::size_t k = size() - 1 - i;
    return *(deep_.empty() ? shallow_[k] : deep_[k]);
  }

 private:
  static constexpr std::size_t kShallow = 24;
  const Transform* shallow_[kShallow];
  std::size_t n_ = 0;
  std::vector<const Transform*> deep_;
};

// The object-to-world map of a transform: its parents' maps composed from the root down.
Affine worldAffine(const Transform& t) {
  if (!t.parent()) return localAffine(t);
  const Chain chain(t);
  Affine w = localAffine(chain.fromRoot(0));
  for (std::size_t i = 1; i < chain.size(); ++i) w = w * localAffine(chain.fromRoot(i));
  return w;
}

}  // namespace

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

glm::mat4 Transform::localMatrix() const { return localAffine(*this).matrix(); }

glm::mat4 Transform::localToWorldMatrix() const { return worldAffine(*this).matrix(); }

glm::mat4 Transform::worldToLocalMatrix() const { return worldAffine(*this).inverse().matrix(); }

glm::vec3 Transform::position() const { return parent_ ? worldAffine(*parent_).point(localPosition) : localPosition; }

void Transform::setPosition(const glm::vec3& world) {
  if (!parent_) {
    localPosition = world;
    return;
  }
  localPosition = worldAffine(*parent_).pointBack(world);
}

glm::quat Transform::rotation() const {
  if (!parent_) return localRotation;
  const Chain chain(*this);  // ((root * a) * b) * ... * local
  glm::quat q = chain.fromRoot(0).localRotation;
  for (std::size_t i = 1; i < chain.size(); ++i) q = q * chain.fromRoot(i).localRotation;
  return q;
}

void Transform::setRotation(const glm::quat& world) {
  localRotation = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * world) : glm::normalize(world);
}

glm::vec3 Transform::eulerAngles() const { return quatToEuler(rotation()); }
void Transform::setEulerAngles(const glm::vec3& deg) { setRotation(eulerToQuat(deg)); }
glm::vec3 Transform::localEulerAngles() const { return quatToEuler(localRotation); }
void Transform::setLocalEulerAngles(const glm::vec3& deg) { localRotation = eulerToQuat(deg); }

glm::vec3 Transform::lossyScale() const {
  if (!parent_) return localScale;
  const Chain chain(*this);
  glm::vec3 s = chain.fromRoot(0).localScale;
  for (std::size_t i = 1; i < chain.size(); ++i) s = s * chain.fromRoot(i).localScale;
  return s;
}

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }

glm::vec3 Transform::transformPoint(const glm::vec3& local) const { return worldAffine(*this).point(local); }
glm::vec3 Transform::inverseTransformPoint(const glm::vec3& world) const { return worldAffine(*this).pointBack(world); }
glm::vec3 Transform::transformDirection(const glm::vec3& local) const { return rotation() * local; }
glm::vec3 Transform::inverseTransformDirection(const glm::vec3& world) const {
  return glm::inverse(rotation()) * world;
}

void Transform::translate(const glm::vec3& delta, bool worldSpace) {
  setPosition(position() + (worldSpace ? delta : rotation() * delta));
}

void Transform::rotate(const glm::vec3& eulerDeg, bool worldSpace) {
  const glm::quat q = eulerToQuat(eulerDeg);
  if (worldSpace) setRotation(q * rotation());
  else localRotation = glm::normalize(localRotation * q);
}

void Transform::lookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp) {
  const glm::vec3 d = worldTarget - position();
  // A target at this position gives no direction, so the current rotation is kept.
  if (glm::length(d) > 1e-6f) setRotation(lookRotation(d, worldUp));
}

}  // namespace ql
