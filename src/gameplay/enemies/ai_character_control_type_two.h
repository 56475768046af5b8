// AICharacterControlTypeTwo: a follower without attacks. It chases its configured target on the
// navigation mesh while the target is within Range (for good once seen with FollowOnceSeen, or
// after "StartFollow"), turns toward it and drives the animator's "Forward" with its speed.
#pragma once

#include <vector>

#include "gameplay/enemies/chase.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/runtime.h"

namespace quillon {

class AICharacterControlTypeTwo : public ql::Behaviour {
 public:
  ql::Ref<ql::NavMeshAgent> agent;
  ql::Ref<ql::GameObject> target;  // configured; not looked up
  float Range = 10.0f;
  bool FollowOnceSeen = false;
  bool seen = false;

  void awake() override;
  void start() override;
  void update() override;
  void StartFollow();
  void SetTarget(ql::GameObject* newTarget);

 private:
  ql::Ref<ql::Animator> animator_;
  Chase chase_;
};

}  // namespace quillon
