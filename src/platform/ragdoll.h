// Ragdoll rigs: bodies with box and sphere colliders on a humanoid rig's bones (found by name),
// joined by character joints, kinematic while the animation moves the bones and simulated when
// switched on, so a character can fall, be thrown and come to rest.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/physics.h"

namespace ql {

// On the object holding the rig (the bones are its descendants).
class RagdollRig : public Behaviour {
 public:
  float totalMass = 70.0f;  // kilograms, shared among the bones like a person's

  // Builds the bodies, colliders and joints once (awake builds them when not done yet); all
  // start kinematic. False (and a warning) when a bone of the rig is missing.
  bool build();
  bool built() const { return !bodies_.empty(); }
  // The bone bodies, the hips first.
  const std::vector<Rigidbody*>& bodies() const { return bodies_; }
  // The colliders of the bodies (a body may have more than one: the shin carries the foot's).
  const std::vector<Collider*>& colliders() const { return colliders_; }

  bool simulated() const { return simulated_; }
  // On: every body dynamic, moving at velocity; off: kinematic and at rest, keeping its pose
  // until the animation moves the bones again.
  void setSimulated(bool on, const glm::vec3& velocity = glm::vec3(0.0f));

  void awake() override;

 private:
  std::vector<Rigidbody*> bodies_;
  std::vector<Collider*> colliders_;
  bool simulated_ = false;
};

}  // namespace ql
