// AICharacterControlTypeTwo.
#include "gameplay/enemies/ai_character_control_type_two.h"

#include <algorithm>

#include <fmt/format.h>

#include "gameplay/enemies/my_ai_character_simple.h"
#include "platform/log.h"

void AICharacterControlTypeTwo::awake() { bind("StartFollow", &AICharacterControlTypeTwo::StartFollow); }

void AICharacterControlTypeTwo::start() {
  if (!agent) agent = gameObject().getComponentInChildren<ql::NavMeshAgent>();
  if (ql::NavMeshAgent* a = agent.get()) {
    a->updateRotation = false;
    a->updatePosition = true;
  }
  animator_ = gameObject().getComponentInChildren<ql::Animator>();
}

void AICharacterControlTypeTwo::update() {
  ql::GameObject* t = target.get();
  if (!t) return;
  const glm::vec3 at = transform().position();
  const glm::vec3 to = t->transform().position();
  if (glm::distance(at, to) <= Range) {
    seen = true;
  } else if (!FollowOnceSeen) {
    seen = false;
  }
  if (!seen) return;
  ql::NavMeshAgent* a = agent.get();
  if (a && (!hasDestination_ || glm::distance(destination_, to) > MyAICharacterSimple::kRepathDistance)) {
    if (a->setDestination(to)) {
      hasDestination_ = true;
      destination_ = to;
    }
  }
  glm::vec3 look = to - at;
  look.y = 0.0f;
  if (glm::dot(look, look) > 1e-8f) {
    const float k = std::clamp(5.0f * static_cast<float>(ql::deltaTime()), 0.0f, 1.0f);
    transform().setRotation(glm::slerp(transform().rotation(), ql::lookRotation(glm::normalize(look)), k));
  }
  const float speed = a ? glm::length(a->velocity()) : 0.0f;
  if (ql::log::listening()) ql::log::info(fmt::format("speed: {}", speed));
  if (ql::Animator* anim = animator_.get()) anim->setFloat("Forward", speed);
}

void AICharacterControlTypeTwo::StartFollow() { seen = true; }

void AICharacterControlTypeTwo::SetTarget(ql::GameObject* newTarget) {
  target = newTarget;
  hasDestination_ = false;
}
