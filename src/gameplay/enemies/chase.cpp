// Chase.
#include "gameplay/enemies/chase.h"

#include <algorithm>

#include "platform/runtime.h"

namespace quillon {

float Chase::step(ql::Transform& self, ql::NavMeshAgent* agent, const glm::vec3& to) {
  if (agent && (!hasDestination_ || glm::distance(destination_, to) > kRepathDistance)) {
    // The destination is stored only once setDestination accepts it, so a refused request is tried
    // again on the next step.
    if (agent->setDestination(to)) {
      hasDestination_ = true;
      destination_ = to;
    }
  }
  glm::vec3 look = to - self.position();
  look.y = 0.0f;
  // A target straight above or below leaves no horizontal direction to normalize, so the body
  // keeps its rotation.
  if (glm::dot(look, look) > 1e-8f) {
    const float k = std::clamp(5.0f * static_cast<float>(ql::deltaTime()), 0.0f, 1.0f);
    self.setRotation(glm::slerp(self.rotation(), ql::lookRotation(glm::normalize(look)), k));
  }
  return agent ? glm::length(agent->velocity()) : 0.0f;
}

}  // namespace quillon
