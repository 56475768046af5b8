// RagdollHelper: the three ragdoll states, the get-up choice and the blend back.
#include "gameplay/player/ragdoll_helper.h"

#include <algorithm>
#include <cmath>

#include "gameplay/player/player_behaviour.h"
#include "platform/ragdoll.h"

namespace quillon {

namespace {

// Switches a character between simulated bone bodies and its animator, then eases it back onto its
// feet. setRagdolled(false) makes the bodies kinematic, records the bones' world pose and starts a
// get-up clip; lateUpdate then moves the root under that pose and fades the bones out of it. Both
// rely on the list that collect fills, so start, setKinematic and setRagdolled call it first. The
// two helpers here reduce directions to a heading on the ground plane, a zero vector meaning there
// is none.
glm::vec3 flatUnit(glm::vec3 v) {
  v.y = 0.0f;
  const float l = glm::length(v);
  return l > 1e-6f ? v / l : glm::vec3(0.0f);
}

// The turn about world up taking flat direction a onto flat direction b.
glm::quat yawFromTo(const glm::vec3& a, const glm::vec3& b) {
  // flatUnit gives zero for a vertical direction; the identity returned here then leaves the
  // root's rotation as it was.
  if (glm::dot(a, a) < 1e-12f || glm::dot(b, b) < 1e-12f) return {1.0f, 0.0f, 0.0f, 0.0f};
  // With a = (0,0,1) and b = (1,0,0) this is atan2(1, 0), a quarter turn that carries +Z onto +X.
  const float angle = std::atan2(a.z * b.x - a.x * b.z, glm::dot(a, b));
  return glm::angleAxis(angle, glm::vec3(0.0f, 1.0f, 0.0f));
}

}  // namespace

void RagdollHelper::awake() {
  // A rig without bodies gets the mannequin's ragdoll.
  if (!gameObject().getComponentInChildren<ql::Rigidbody>(true) && bone("Hips"))
    if (!gameObject().getComponent<ql::RagdollRig>()) gameObject().addComponent<ql::RagdollRig>();
}

void RagdollHelper::start() {
  if (!pB) pB = gameObject().getComponentInParent<PlayerBehaviour>();
  collect();
  setKinematic(true);
}

void RagdollHelper::collect() {
  // The hierarchy is walked once, so bodies added after the first call do not enter bodyParts.
  if (collected_) return;
  collected_ = true;
  anim = getComponent<ql::Animator>();
  components.clear();
  bodyParts.clear();
  std::vector<ql::Transform*> stack{&transform()};
  while (!stack.empty()) {
    ql::Transform* t = stack.back();
    stack.pop_back();
    components.push_back(t);
    if (t->gameObject().getComponent<ql::Rigidbody>()) bodyParts.push_back({t, t->position(), t->rotation()});
    const auto& children = t->children();
    // Pushed in reverse so siblings pop in their own order. A parent is listed before its
    // children, which lateUpdate needs: turning a parent afterwards would move children already
    // placed.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

ql::Transform* RagdollHelper::bone(const char* name) const {
  if (anim)
    if (ql::Transform* t = anim->boneTransform(name)) return t;
  std::vector<ql::Transform*> stack{&transform()};
  while (!stack.empty()) {
    ql::Transform* t = stack.back();
    stack.pop_back();
    if (t->gameObject().name() == name) return t;
    for (ql::Transform* c : t->children()) stack.push_back(c);
  }
  return nullptr;
}

ql::Transform* RagdollHelper::front() const {
  if (ql::Transform* chest = bone("Chest")) return chest;
  return &transform();
}

ql::QueryFilter RagdollHelper::characterFilter() const {
  ql::QueryFilter f;
  f.skip = pB ? &pB->gameObject() : &gameObject();
  f.triggers = ql::QueryTriggerInteraction::Ignore;
  return f;
}

void RagdollHelper::setKinematic(bool newValue) {
  for (ql::Rigidbody* b : gameObject().getComponentsInChildren<ql::Rigidbody>(true)) b->isKinematic = newValue;
  // Bones detached from this object (the hips while ragdolled) keep their bodies in the list.
  collect();
  for (BodyPart& p : bodyParts)
    if (auto* b = p.transform->gameObject().getComponent<ql::Rigidbody>()) b->isKinematic = newValue;
}

void RagdollHelper::setRagdolled(bool value) {
  collect();
  if (value && state == RagdollState::animated) {
    setKinematic(false);
    if (anim) anim->setEnabled(false);
    state = RagdollState::ragdolled;
    return;
  }
  // A request to ragdoll during blendToAnim also ends here; the blend has to finish first.
  if (value || state != RagdollState::ragdolled) return;
  setKinematic(true);
  ragdollingEndTime = ql::gameTime().time;
  if (anim) anim->setEnabled(true);
  state = RagdollState::blendToAnim;
  // Taken before the get-up clip starts and before lateUpdate moves the root, so this is still the
  // pose the ragdoll came to rest in.
  for (BodyPart& p : bodyParts) {
    p.storedPosition = p.transform->position();
    p.storedRotation = p.transform->rotation();
  }
  ql::Transform* leftToes = bone("LeftToes");
  ql::Transform* rightToes = bone("RightToes");
  ql::Transform* head = bone("Head");
  ql::Transform* hips = bone("Hips");
  if (leftToes && rightToes) ragdolledFeetPosition = 0.5f * (leftToes->position() + rightToes->position());
  if (head) ragdolledHeadPosition = head->position();
  if (hips) ragdolledHipPosition = hips->position();

  // Lying face down, a sphere from behind the back along the chest's front meets the ground.
  ql::Transform* spine = bone("Spine");
  const glm::vec3 forward = front()->forward();
  // With the chest's forward at (0,-1,0) the sphere starts one unit above the spine and travels
  // down; at (0,1,0) it starts one unit below and travels up.
  const glm::vec3 from = (spine ? spine->position() : transform().position()) - forward;
  const glm::vec3 dir = glm::normalize(forward - glm::vec3(0.0f, 0.2f, 0.0f));
  const bool faceDown = ql::physics::sphereCast(from, 0.5f, dir, nullptr, 5.0f, characterFilter());
  getUpState_ = faceDown ? "Get Up Front" : "Get Up Back";
  if (anim) anim->play(getUpState_, 0);
}

void RagdollHelper::lateUpdate() {
  if (state != RagdollState::blendToAnim) return;
  const double now = ql::gameTime().time;
  ql::Transform* hips = bone("Hips");
  if (now - ragdollingEndTime <= mecanimToGetUpTransitionTime) {
    // The model's root moves under where the ragdoll lies, onto the ground, and turns so the
    // animated body points the way the ragdoll's does.
    ql::Transform& root = pB ? pB->turnedTransform() : transform();
    // The hips move with the root, so shifting the root by their offset puts the animated hips
    // where the ragdoll's lay.
    if (hips) root.setPosition(root.position() + (ragdolledHipPosition - hips->position()));
    glm::vec3 p = root.position();
    float height = 0.0f;
    bool any = false;
    for (const ql::RaycastHit& h :
         ql::physics::raycastAll(p + glm::vec3(0.0f, 1.0f, 0.0f), {0.0f, -1.0f, 0.0f}, 1000.0f, characterFilter())) {
      // The highest hit wins whatever order the hits come in: 0 and 0.4 give 0.4. With no hit the
      // root goes to y = 0.
      height = any ? std::max(height, h.point.y) : h.point.y;
      any = true;
    }
    p.y = height;
    root.setPosition(p);
    ql::Transform* head = bone("Head");
    ql::Transform* leftFoot = bone("LeftFoot");
    ql::Transform* rightFoot = bone("RightFoot");
    if (head && leftFoot && rightFoot) {
      const glm::vec3 animatedFeet = 0.5f * (leftFoot->position() + rightFoot->position());
      const glm::vec3 animatedDir = flatUnit(head->position() - animatedFeet);
      const glm::vec3 storedDir = flatUnit(ragdolledHeadPosition - ragdolledFeetPosition);
      root.setRotation(yawFromTo(animatedDir, storedDir) * root.rotation());
    }
    if (pB) pB->rotationAux = root.rotation();  // the facing the character gets up with
  }
  // With the default times, blend is 1 up to 0.05 s, 0.5 at 0.2 s and 0 from 0.35 s. The clamp
  // holds the bones fully in the stored pose while the root is still being aligned.
  const float blend = std::clamp(
      1.0f - static_cast<float>(now - ragdollingEndTime - mecanimToGetUpTransitionTime) / ragdollToMecanimBlendTime,
      0.0f, 1.0f);
  for (BodyPart& part : bodyParts) {
    if (part.transform == &transform()) continue;
    // Just the hips take a stored position; other bones get rotations and are carried by their
    // parents, which keeps their lengths.
    if (part.transform == hips)
      part.transform->setPosition(glm::mix(part.transform->position(), part.storedPosition, blend));
    part.transform->setRotation(glm::slerp(part.transform->rotation(), part.storedRotation, blend));
  }
  // Repeated on each frame of the blend, so gravity builds up no speed before the character is up.
  if (pB && pB->rb) {
    ql::Rigidbody& body = *pB->rb;
    body.isKinematic = false;
    body.useGravity = true;
    body.setVelocity(glm::vec3(0.0f));
  }
  if (blend <= 0.0f) state = RagdollState::animated;
}

}  // namespace quillon
