// RagdollHelper: the character model's ragdoll state machine. Animated, the bone bodies are
// kinematic and follow the animation; ragdolled, they are simulated and the animator is off;
// on the way back (blendToAnim) the model's root is aligned with where the ragdoll lay, the
// get-up clip that fits the body's side plays, and the bones blend from the ragdoll's pose into
// the animation over ragdollToMecanimBlendTime.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace quillon {

class PlayerBehaviour;

class RagdollHelper : public ql::Behaviour {
 public:
  enum class RagdollState { animated = 0, ragdolled = 1, blendToAnim = 2 };

  struct BodyPart {
    ql::Transform* transform = nullptr;
    glm::vec3 storedPosition{0.0f};
    glm::quat storedRotation{1.0f, 0.0f, 0.0f, 0.0f};
  };

  ql::Ref<PlayerBehaviour> pB;             // set in the scene; else the PlayerBehaviour above
  std::vector<ql::Transform*> components;  // every transform on and below this object
  std::vector<BodyPart> bodyParts;         // those with a physics body, parents before children
  ql::Ref<ql::Animator> anim;              // the animator on this object

  RagdollState state = RagdollState::animated;
  float ragdollToMecanimBlendTime = 0.3f;
  float mecanimToGetUpTransitionTime = 0.05f;
  double ragdollingEndTime = -100.0;  // game time the last ragdoll ended

  glm::vec3 ragdolledHipPosition{0.0f}, ragdolledHeadPosition{0.0f}, ragdolledFeetPosition{0.0f};

  // True unless animated.
  bool ragdolled() const { return state != RagdollState::animated; }
  // true from animated: simulated bodies, animator off. false from ragdolled: kinematic
  // bodies, animator on, the ragdoll's pose stored and the get-up clip chosen (blendToAnim).
  // Anything else changes nothing.
  void setRagdolled(bool value);
  // The kinematic flag of every physics body on and below this object.
  void setKinematic(bool newValue);

  // The get-up state chosen by the last setRagdolled(false) ("Get Up Front"/"Get Up Back").
  const std::string& getUpState() const { return getUpState_; }

  void awake() override;
  void start() override;
  void lateUpdate() override;

 private:
  void collect();
  ql::Transform* bone(const char* name) const;
  ql::QueryFilter characterFilter() const;
  // The transform whose forward is the body's front (the chest; this object without a rig).
  ql::Transform* front() const;

  std::string getUpState_;
  bool collected_ = false;
};

}  // namespace quillon
