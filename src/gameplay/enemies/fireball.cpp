// Fireball.
#include "gameplay/enemies/fireball.h"

#include "gameplay/enemies/my_ai_character_simple.h"
#include "platform/effects.h"
#include "platform/log.h"
#include "platform/physics.h"

namespace quillon {

void Fireball::update() {
  // Keeps a ball that has already hit or burnt out from moving or dealing its damage again.
  if (done_) return;
  const float dt = static_cast<float>(ql::deltaTime());
  age_ += dt;
  const float step = speed * dt;
  const glm::vec3 from = transform().position();
  ql::QueryFilter filter;
  filter.triggers = ql::QueryTriggerInteraction::Ignore;
  filter.skip = owner.get();
  ql::RaycastHit hit;
  // A frame with no elapsed time sweeps nothing, so contact waits until the ball really moves.
  if (step > 0 && ql::physics::sphereCast(from, radius, direction, &hit, step, filter) && hit.gameObject) {
    done_ = true;
    hit_ = hit.gameObject;
    transform().setPosition(from + direction * hit.distance);
    dealEnemyDamage(*hit.gameObject, damage_int, static_cast<float>(damage_float), from);
    if (!impactEffect.empty()) {
      // An effect that throws is only logged, so the ball is still destroyed below.
      try {
        ql::spawnEffect(impactEffect, transform().position());
      } catch (const std::exception& e) {
        ql::log::warning(e.what());
      }
    }
    engine().destroy(gameObject());
    return;
  }
  transform().setPosition(from + direction * step);
  // Age is tested after the move, so the last frame's sweep can still hit. At the defaults the
  // ball covers about 48 units.
  if (age_ >= lifetime) {
    done_ = true;
    engine().destroy(gameObject());
  }
}

}  // namespace quillon
