// The hurt flash and the arrow toward the attacker.
#include "content/hud_feedback.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "gameplay/player/player_behaviour.h"
#include "platform/render.h"

namespace quillon {

// Drives the hurt flash and the hit arrow by polling the player's life record. start() takes the
// current hit count and life as a baseline, so earlier damage sets nothing off. update() compares
// against them, turns a drop in life or a new hit into an end time on the real-time clock, and
// derives each image's alpha from the time left.
void DamageIndicator::start() {
  if (const PlayerBehaviour* p = player.get()) {
    seenHits_ = p->life().hitsTaken;
    lastLife_ = p->life().life;
  }
  if (ql::UiImage* e = edge.get()) e->setEnabled(false);
  if (ql::UiImage* a = arrow.get()) a->setEnabled(false);
}

bool DamageIndicator::flashing() const { return engine().time().realtimeSinceStartup < edgeUntil_; }

float DamageIndicator::arrowAngle() const {
  const PlayerBehaviour* p = player.get();
  const ql::Camera* cam = ql::Camera::main();
  if (!p || !cam) return 0.0f;
  glm::vec3 to = p->life().lastHitFrom - p->transform().position();
  glm::vec3 forward = cam->transform().forward(), right = cam->transform().right();
  to.y = forward.y = right.y = 0;
  // A hit from the player's own spot, or from straight above or below, has no flat direction; 0
  // leaves the arrow pointing ahead.
  if (glm::dot(to, to) < 1e-8f) return 0.0f;
  return std::atan2(glm::dot(to, right), glm::dot(to, forward));
}

void DamageIndicator::update() {
  const PlayerBehaviour* p = player.get();
  if (!p) return;
  const double now = engine().time().realtimeSinceStartup;
  if (p->life().life < lastLife_) edgeUntil_ = now + seconds;
  lastLife_ = p->life().life;
  if (p->life().hitsTaken != seenHits_) {
    seenHits_ = p->life().hitsTaken;
    // With the default 0.9 this lasts 1.35 s, but fade() divides by 0.9 and clamps, so its value
    // holds at 1 for 0.45 s; the 1.5 alpha boost then keeps the arrow solid until 0.6 s remain.
    arrowUntil_ = now + seconds * 1.5;
  }
  const auto fade = [&](double until, double span) {
    return static_cast<float>(std::clamp((until - now) / span, 0.0, 1.0));
  };
  if (ql::UiImage* e = edge.get()) {
    const float a = fade(edgeUntil_, seconds);
    e->setEnabled(a > 0);
    e->color.a = a;
  }
  if (ql::UiImage* ar = arrow.get()) {
    const float a = fade(arrowUntil_, seconds);
    ar->setEnabled(a > 0 && !p->dead());
    if (a > 0) {
      ar->color.a = std::min(1.0f, a * 1.5f);
      const float angle = arrowAngle();
      if (auto* rt = ar->gameObject().getComponent<ql::RectTransform>())
        rt->anchoredPosition = glm::vec2(std::sin(angle), std::cos(angle)) * ringRadius;
      // Counter-clockwise as seen is positive: a point to the right turns the wedge clockwise.
      ar->transform().localRotation = glm::angleAxis(-angle, glm::vec3(0, 0, 1));
    }
  }
}

}  // namespace quillon
