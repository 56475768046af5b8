// PlayerFootsteps: a step sound each time the feet pass each other: the distance between the
// foot bones going above `factor` arms the detector, coming back under it plays one step.
#pragma once

#include "platform/audio.h"
#include "platform/engine.h"

namespace quillon {

class PlayerFootsteps : public ql::Behaviour {
 public:
  ql::AudioClipPtr footStepAudio;  // default "footstep_1"
  ql::Ref<ql::AudioSource> audioSource;
  ql::Ref<ql::GameObject> leftFoot, rightFoot;     // foot bones (default: the rig's)
  bool leftCanStep = false, rightCanStep = false;  // the detector is armed (only the first is used)
  float factor = 0.45f;                            // foot distance of a step (set at start)

  // One frame of the detector (nothing off the ground or while climbing).
  void step(bool grounded, bool climbing);
};

}  // namespace quillon
