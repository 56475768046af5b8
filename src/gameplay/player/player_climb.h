// PlayerClimb: climbable heights ahead of the character and the climb onto "Climbable" ledges
// through the path maker (way points set from the ledge's height), with the hands' targets on
// the ledge while climbing.
#pragma once

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace quillon {

class PlayerBehaviour;
class TransformPathMaker;

class PlayerClimb : public ql::Behaviour {
 public:
  ql::Ref<PlayerBehaviour> pB;
  ql::Ref<TransformPathMaker> pathMaker;  // default: the one on this object (made at start)
  bool equippedbefore = false;            // a weapon was drawn when a climb began
  float climbY = 0.0f;                    // height of the ledge being climbed
  bool climbing = false;
  bool climbHit = false;  // a climbable height lies ahead (it disables the jump)
  // The climbing hands: the weight eases toward 1 while climbing, and the targets lie on the
  // ledge either side (for the hand IK).
  float climbHandWeight = 0.0f;
  glm::vec3 leftHandClimbTarget{0.0f}, rightHandClimbTarget{0.0f};

  // One frame: the ray down ahead, the climb's start, the hands.
  void check();
};

}  // namespace quillon
