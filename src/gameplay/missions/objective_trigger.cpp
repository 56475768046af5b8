// ObjectiveTrigger: the player's arrival completes the objective once.
#include "gameplay/missions/objective_trigger.h"

#include <glm/geometric.hpp>

#include "gameplay/missions/objectives_handler.h"
#include "platform/log.h"

namespace quillon {

// Measures the ground-plane distance to the player on each update and also answers the "Reached"
// message; both routes end in Reached(), whose flag lets a single report through.
void ObjectiveTrigger::awake() { bind("Reached", &ObjectiveTrigger::Reached); }

void ObjectiveTrigger::update() {
  if (reached_) return;
  const ql::GameObject* player = engine().findWithTag("Player");
  if (!player) return;
  glm::vec3 offset = player->transform().position() - transform().position();
  offset.y = 0.0f;
  if (glm::dot(offset, offset) <= radius * radius) Reached();
}

void ObjectiveTrigger::Reached() {
  if (reached_) return;
  // Set before the call because Progressed() can destroy the objective's creatures; without a
  // handler the trigger is spent too.
  reached_ = true;
  if (ObjectivesHandler* handler = ObjectivesHandler::instance.get()) handler->Progressed();
  else ql::log::warning("objective reached but there is no objectives handler");
}

}  // namespace quillon
