// The ragdoll rig: a table of the rig's bone bodies (shape, size, share of the mass, joint
// limits), built on the bones with character joints to the nearest body above.
#include "platform/ragdoll.h"

#include <fmt/format.h>

#include <functional>

#include "platform/log.h"

namespace ql {

namespace {

struct BoneBody {
  const char* bone;
  const char* joinedTo;  // the body it hangs from; nullptr for the hips
  bool sphere;
  glm::vec3 size;    // box size, or x = sphere radius
  glm::vec3 center;  // in the bone's space (bones point down the limbs: -Y)
  float massShare;
  float twist, swing1, swing2;  // joint limits, degrees (twist symmetric)
  // Knees and elbows: a hinge about the bone's X (the body's right) between these degrees
  // (positive swings a bone pointing down backward), with swing1 about the bone and swing2
  // sideways; both 0 for a ball joint.
  float bendLow = 0, bendHigh = 0;
};

// Sizes fit the generated mannequin; a replaced model with the same bone names gets the same.
const BoneBody kBodies[] = {
    {"Hips", nullptr, false, {0.28f, 0.20f, 0.19f}, {0, 0.02f, 0}, 0.16f, 0, 0, 0},
    {"Chest", "Hips", false, {0.30f, 0.30f, 0.19f}, {0, 0.08f, 0}, 0.22f, 15, 25, 20},
    {"Head", "Chest", true, {0.11f, 0, 0}, {0, 0.11f, 0.01f}, 0.08f, 40, 35, 30},
    {"LeftUpperArm", "Chest", false, {0.08f, 0.28f, 0.08f}, {0, -0.14f, 0}, 0.03f, 40, 85, 60},
    {"RightUpperArm", "Chest", false, {0.08f, 0.28f, 0.08f}, {0, -0.14f, 0}, 0.03f, 40, 85, 60},
    {"LeftLowerArm", "LeftUpperArm", false, {0.06f, 0.38f, 0.06f}, {0, -0.19f, 0}, 0.025f, 0, 30, 5, -140, 0},
    {"RightLowerArm", "RightUpperArm", false, {0.06f, 0.38f, 0.06f}, {0, -0.19f, 0}, 0.025f, 0, 30, 5, -140, 0},
    {"LeftUpperLeg", "Hips", false, {0.13f, 0.43f, 0.13f}, {0, -0.215f, 0}, 0.11f, 20, 60, 30},
    {"RightUpperLeg", "Hips", false, {0.13f, 0.43f, 0.13f}, {0, -0.215f, 0}, 0.11f, 20, 60, 30},
    {"LeftLowerLeg", "LeftUpperLeg", false, {0.10f, 0.42f, 0.10f}, {0, -0.21f, 0}, 0.065f, 0, 10, 5, 0, 140},
    {"RightLowerLeg", "RightUpperLeg", false, {0.10f, 0.42f, 0.10f}, {0, -0.21f, 0}, 0.065f, 0, 10, 5, 0, 140},
};

// Feet: colliders only, moving with the shin's body.
struct FootShape {
  const char* bone;
  glm::vec3 size, center;
};
const FootShape kFeet[] = {{"LeftFoot", {0.10f, 0.08f, 0.24f}, {0, -0.04f, 0.06f}},
                           {"RightFoot", {0.10f, 0.08f, 0.24f}, {0, -0.04f, 0.06f}}};

Transform* findBone(Transform& root, const std::string& name) {
  std::vector<Transform*> stack{&root};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    if (t != &root && t->gameObject().name() == name) return t;
    for (Transform* c : t->children()) stack.push_back(c);
  }
  return nullptr;
}

// World-space box around a collider in the current pose (for the bind-pose overlap check).
struct Box {
  glm::vec3 min, max;
};
Box worldBox(Collider& c) {
  glm::vec3 half(0.0f);
  if (auto* b = dynamic_cast<BoxCollider*>(&c)) half = b->size * 0.5f;
  if (auto* s = dynamic_cast<SphereCollider*>(&c)) half = glm::vec3(s->radius);
  const Transform& t = c.transform();
  Box out{glm::vec3(1e30f), glm::vec3(-1e30f)};
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner =
        c.center + glm::vec3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
    const glm::vec3 w = t.transformPoint(corner);
    out.min = glm::min(out.min, w);
    out.max = glm::max(out.max, w);
  }
  return out;
}

}  // namespace

void RagdollRig::awake() {
  if (!built()) build();
}

bool RagdollRig::build() {
  if (built()) return true;
  for (const BoneBody& b : kBodies)
    if (!findBone(transform(), b.bone)) {
      log::warning(fmt::format("ragdoll {}: no bone '{}'", gameObject().name(), b.bone));
      return false;
    }
  float shares = 0;
  for (const BoneBody& b : kBodies) shares += b.massShare;
  for (const BoneBody& b : kBodies) {
    GameObject& bone = findBone(transform(), b.bone)->gameObject();
    auto& body = bone.addComponent<Rigidbody>();
    body.isKinematic = true;
    body.mass = totalMass * b.massShare / shares;
    body.drag = 0.05f;
    body.angularDrag = 0.5f;
    if (b.sphere) {
      auto& s = bone.addComponent<SphereCollider>();
      s.radius = b.size.x;
      s.center = b.center;
      colliders_.push_back(&s);
    } else {
      auto& box = bone.addComponent<BoxCollider>();
      box.size = b.size;
      box.center = b.center;
      colliders_.push_back(&box);
    }
    bodies_.push_back(&body);
    if (b.joinedTo) {
      auto& j = bone.addComponent<CharacterJoint>();
      j.connectedBody = findBone(transform(), b.joinedTo)->gameObject().getComponent<Rigidbody>();
      if (b.bendLow != b.bendHigh) {
        j.axis = {1, 0, 0};  // the hinge's side axis
        j.lowTwistLimit = b.bendLow;
        j.highTwistLimit = b.bendHigh;
      } else {
        j.axis = {0, 1, 0};  // along the bone
        j.lowTwistLimit = -b.twist;
        j.highTwistLimit = b.twist;
      }
      j.swing1Limit = b.swing1;
      j.swing2Limit = b.swing2;
    }
  }
  for (const FootShape& f : kFeet) {
    Transform* foot = findBone(transform(), f.bone);
    if (!foot) continue;
    auto& box = foot->gameObject().addComponent<BoxCollider>();
    box.size = f.size;
    box.center = f.center;
    colliders_.push_back(&box);
  }
  // Parts that already touch in the bind pose (an arm at the chest's side) would push each
  // other apart the moment they are simulated: those pairs do not collide.
  std::vector<Box> boxes;
  for (Collider* c : colliders_) boxes.push_back(worldBox(*c));
  for (std::size_t i = 0; i < colliders_.size(); ++i)
    for (std::size_t k = i + 1; k < colliders_.size(); ++k) {
      const Box& a = boxes[i];
      const Box& b = boxes[k];
      const float slack = 0.01f;
      if (glm::all(glm::lessThanEqual(a.min - slack, b.max)) && glm::all(glm::lessThanEqual(b.min - slack, a.max)))
        physics::ignoreCollision(*colliders_[i], *colliders_[k]);
    }
  return true;
}

void RagdollRig::setSimulated(bool on, const glm::vec3& velocity) {
  if (!built() && !build()) return;
  simulated_ = on;
  for (Rigidbody* b : bodies_) {
    b->isKinematic = !on;
    b->setVelocity(on ? velocity : glm::vec3(0.0f));
    b->setAngularVelocity(glm::vec3(0.0f));
    if (on) b->wakeUp();
  }
}

}  // namespace ql
