// Chase: one frame of following a target on the navigation mesh, as the enemies do it. The
// agent's destination is set again only once the target has moved kRepathDistance from the
// last one (so many hunters do not keep refilling the crowd's path queue), and the body turns
// toward the target about the vertical only, so it stands upright whatever the target's height.
#pragma once

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/navigation.h"

namespace quillon {

class Chase {
 public:
  static constexpr float kRepathDistance = 0.25f;

  // The agent moves its body; the chaser turns it (both chasing classes take theirs over so).
  static void takeOver(ql::NavMeshAgent* agent) {
    if (!agent) return;
    agent->updateRotation = false;
    agent->updatePosition = true;
  }
  // The sight rule: a target within range is seen; out of range it stays seen only when the
  // chaser follows once seen.
  static bool sees(bool seen, float distance, float range, bool followOnceSeen) {
    return distance <= range || (seen && followOnceSeen);
  }

  // Steers agent (may be null) toward to and turns self toward it; the agent's speed.
  float step(ql::Transform& self, ql::NavMeshAgent* agent, const glm::vec3& to);
  // The next step sets the destination whatever it was (a new target).
  void reset() { hasDestination_ = false; }

 private:
  bool hasDestination_ = false;
  glm::vec3 destination_{0.0f};
};

}  // namespace quillon
