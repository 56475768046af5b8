// AICharacterControlTypeTwo.
#include "gameplay/enemies/ai_character_control_type_two.h"

#include <algorithm>

#include <fmt/format.h>

#include "gameplay/enemies/my_ai_character_simple.h"
#include "platform/log.h"

namespace quillon {

// Makes an enemy chase its target and feeds the speed to its animator. start hands the agent to
// Chase; update waits until the target is seen, or StartFollow says so, before stepping the chase.
void AICharacterControlTypeTwo::awake() { bind("StartFollow", &AICharacterControlTypeTwo::StartFollow); }

void AICharacterControlTypeTwo::start() {
  if (!agent) agent = gameObject().getComponentInChildren<ql::NavMeshAgent>();
  Chase::takeOver(agent.get());
  animator_ = gameObject().getComponentInChildren<ql::Animator>();
}

void AICharacterControlTypeTwo::update() {
  ql::GameObject* t = target.get();
  if (!t) return;
  const glm::vec3 at = transform().position();
  const glm::vec3 to = t->transform().position();
  // The last result goes back in, which is how StartFollow's true reaches the test.
  seen = Chase::sees(seen, glm::distance(at, to), Range, FollowOnceSeen);
  if (!seen) return;
  const float speed = chase_.step(transform(), agent.get(), to);
  if (ql::log::listening()) ql::log::info(fmt::format("speed: {}", speed));
  if (ql::Animator* anim = animator_.get()) anim->setFloat("Forward", speed);
}

void AICharacterControlTypeTwo::StartFollow() { seen = true; }

void AICharacterControlTypeTwo::SetTarget(ql::GameObject* newTarget) {
  target = newTarget;
  // Drops the chase's progress towards the old target; seen is left as it was.
  chase_.reset();
}

}  // namespace quillon
