// Inverse kinematics after the pose: two-bone limbs reaching goals (hands, feet) and the
// look-at that turns the spine, chest and head toward a point.
#include <algorithm>
#include <cmath>

#include "platform/animation.h"

namespace ql {

namespace {

// The shortest world rotation taking direction a onto direction b.
glm::quat fromTo(glm::vec3 a, glm::vec3 b) {
  // A direction of almost no length has no angle to turn by, so the result is no rotation instead
  // of a division by zero.
  const float la = glm::length(a), lb = glm::length(b);
  if (la < 1e-6f || lb < 1e-6f) return glm::quat(1, 0, 0, 0);
  a /= la;
  b /= lb;
  const float d = glm::dot(a, b);
  if (d > 0.999999f) return glm::quat(1, 0, 0, 0);
  // Opposite directions have a zero cross product, so it gives no axis. Any axis at right angles
  // to a serves for the half turn: X crossed with a, or Y when a itself lies along X.
  if (d < -0.999999f) {
    glm::vec3 axis = glm::cross(glm::vec3(1, 0, 0), a);
    if (glm::length(axis) < 1e-4f) axis = glm::cross(glm::vec3(0, 1, 0), a);
    return glm::angleAxis(3.14159265f, glm::normalize(axis));
  }
  // Adding 1 to the cosine halves the angle without trigonometry. At 90 degrees d is 0 and the
  // cross product has length 1, so normalising gives 0.7071 for both parts, the quaternion of a 90
  // degree turn. The branch above keeps the sum away from zero.
  return glm::normalize(glm::quat(1 + d, glm::cross(a, b)));
}

// delta is multiplied on the left, so it turns about the world's axes and not the bone's own.
void turnWorld(Transform& t, const glm::quat& delta) { t.setRotation(delta * t.rotation()); }

}  // namespace

// Finds where the middle joint must lie, turns upper to put it there, then turns lower to bring
// the end to the goal. lower must hang below upper and end below lower. The end's own rotation is
// not set; it is carried along.
void solveTwoBoneIK(Transform& upper, Transform& lower, Transform& end, const glm::vec3& target, const glm::vec3& hint,
                    float weight) {
  weight = std::clamp(weight, 0.0f, 1.0f);
  if (weight <= 0) return;
  const glm::quat upperBefore = upper.localRotation, lowerBefore = lower.localRotation;
  const glm::vec3 a = upper.position(), b = lower.position(), c = end.position();
  const float l1 = glm::length(b - a), l2 = glm::length(c - b);
  if (l1 < 1e-6f || l2 < 1e-6f) return;
  glm::vec3 toTarget = target - a;
  float d = glm::length(toTarget);
  const glm::vec3 dir = d > 1e-6f ? toTarget / d : glm::normalize(c - a);
  // Out of reach the limb straightens toward the goal; too close it folds as far as it can.
  d = std::clamp(d, std::abs(l1 - l2) + 1e-4f, l1 + l2 - 1e-4f);
  // The bend plane: toward the hint, else the limb's present bend.
  glm::vec3 pole = hint - a;
  // Removing the part along dir leaves the pole at right angles to the reach, as the elbow formula
  // needs.
  pole -= dir * glm::dot(pole, dir);
  if (glm::length(pole) < 1e-5f) {
    pole = b - a;
    pole -= dir * glm::dot(pole, dir);
  }
  // Hint and limb both lie on the line to the target, so any perpendicular will do; Z takes over
  // when dir runs along X.
  if (glm::length(pole) < 1e-5f) {
    pole = glm::cross(dir, glm::vec3(1, 0, 0));
    if (glm::length(pole) < 1e-5f) pole = glm::cross(dir, glm::vec3(0, 0, 1));
  }
  pole = glm::normalize(pole);
  // Law of cosines: x is how far along dir the elbow lies and h how far off that line. With both
  // bones 1 long and d = 1, x = 0.5 and h = 0.866.
  const float x = (l1 * l1 - l2 * l2 + d * d) / (2 * d);
  const float h = std::sqrt(std::max(0.0f, l1 * l1 - x * x));
  const glm::vec3 elbow = a + dir * x + pole * h;
  const glm::vec3 reach = a + dir * d;
  turnWorld(upper, fromTo(b - a, elbow - a));
  // Read again because turning upper has moved both joints.
  const glm::vec3 b2 = lower.position(), c2 = end.position();
  turnWorld(lower, fromTo(c2 - b2, reach - b2));
  // The blend uses local rotations: lower's saved one stays valid although its parent has turned.
  if (weight < 1) {
    upper.localRotation = glm::slerp(upperBefore, upper.localRotation, weight);
    lower.localRotation = glm::slerp(lowerBefore, lower.localRotation, weight);
  }
}

// ---------------------------------------------------------------------------------------------
// The Animator's goals

void Animator::setIKPosition(AvatarIKGoal goal, const glm::vec3& p) { goals_[static_cast<int>(goal)].position = p; }
void Animator::setIKRotation(AvatarIKGoal goal, const glm::quat& r) { goals_[static_cast<int>(goal)].rotation = r; }
void Animator::setIKPositionWeight(AvatarIKGoal goal, float w) {
  goals_[static_cast<int>(goal)].positionWeight = std::clamp(w, 0.0f, 1.0f);
}
void Animator::setIKRotationWeight(AvatarIKGoal goal, float w) {
  goals_[static_cast<int>(goal)].rotationWeight = std::clamp(w, 0.0f, 1.0f);
}
void Animator::setLookAtPosition(const glm::vec3& p) { lookAt_ = p; }
// weight scales the whole look, body, head and eyes their bones' shares. clamp narrows the allowed
// angle: 0 permits a half turn, 0.5 a quarter, 1 none.
void Animator::setLookAtWeight(float weight, float body, float head, float eyes, float clamp) {
  lookWeight_ = std::clamp(weight, 0.0f, 1.0f);
  lookBody_ = std::clamp(body, 0.0f, 1.0f);
  lookHead_ = std::clamp(head, 0.0f, 1.0f);
  lookEyes_ = std::clamp(eyes, 0.0f, 1.0f);
  lookClamp_ = std::clamp(clamp, 0.0f, 1.0f);
}

void Animator::runIK() {
  // ---- look-at first, so the hands reach their goals from the turned body
  if (lookWeight_ > 0) {
    const float maxAngle = 3.14159265f * (1 - lookClamp_);
    auto look = [&](const char* bone, float w) {
      Transform* t = boneTransform(bone);
      if (!t || w <= 0) return;
      const glm::vec3 fwd = t->rotation() * glm::vec3(0, 0, 1);
      const glm::vec3 to = lookAt_ - t->position();
      if (glm::length(to) < 1e-4f) return;
      glm::quat q = fromTo(fwd, to);
      const float angle = glm::angle(q);
      // The limit is applied before the weight: with a limit of 90 degrees and a point 120 degrees
      // off, a share of 0.5 turns 45 degrees, not 60.
      if (angle > maxAngle && angle > 1e-6f) q = glm::slerp(glm::quat(1, 0, 0, 0), q, maxAngle / angle);
      turnWorld(*t, glm::slerp(glm::quat(1, 0, 0, 0), q, w * lookWeight_));
    };
    // Order matters: a bone hanging below one already turned measures only the angle still left.
    // At full weights a point 90 degrees off gives the spine 27, and the chest then takes 0.45 of
    // roughly 63.
    look("Spine", lookBody_ * 0.3f);
    look("Chest", lookBody_ * 0.45f);
    look("Neck", lookHead_ * 0.4f);
    look("Head", lookHead_);
    look("LeftEye", lookEyes_);
    look("RightEye", lookEyes_);
  }
  // ---- limbs
  static const char* const kChains[4][3] = {{"LeftUpperLeg", "LeftLowerLeg", "LeftFoot"},
                                            {"RightUpperLeg", "RightLowerLeg", "RightFoot"},
                                            {"LeftUpperArm", "LeftLowerArm", "LeftHand"},
                                            {"RightUpperArm", "RightLowerArm", "RightHand"}};
  const glm::vec3 back = -transform().forward();
  for (int g = 0; g < 4; ++g) {
    // Goals are stored by the enum's value, so AvatarIKGoal must keep the order of kChains: left
    // foot, right foot, left hand, right hand.
    const IKGoal& goal = goals_[g];
    if (goal.positionWeight <= 0 && goal.rotationWeight <= 0) continue;
    Transform* upper = boneTransform(kChains[g][0]);
    Transform* lower = boneTransform(kChains[g][1]);
    Transform* end = boneTransform(kChains[g][2]);
    if (!upper || !lower || !end) continue;
    if (goal.positionWeight > 0) {
      // Knees bend forward, elbows back and out.
      const bool leg = g < 2;
      const float side = (g % 2 == 0) ? -1.0f : 1.0f;
      // The hint is set off from the present joint: half a unit forward for a knee; for an elbow
      // half a unit back and a quarter to its own side.
      const glm::vec3 hint = lower->position() + (leg ? -back : back + transform().right() * (side * 0.5f)) * 0.5f;
      solveTwoBoneIK(*upper, *lower, *end, goal.position, hint, goal.positionWeight);
    }
    // Comes last, since solving the limb carries the end along and would disturb a rotation set
    // earlier.
    if (goal.rotationWeight > 0) end->setRotation(glm::slerp(end->rotation(), goal.rotation, goal.rotationWeight));
  }
}

}  // namespace ql
