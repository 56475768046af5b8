// ObjectivesHandler: spawning, counting and moving through a mission's objectives.
#include "gameplay/missions/objectives_handler.h"

#include <exception>

#include <fmt/format.h>

#include "gameplay/missions/game_manager.h"
#include "platform/log.h"

namespace quillon {

// Runs a mission as a chain: InitMission selects it and starts objective 0, InitObjective spawns
// creatures and sets the kill counters, and Progressed clears the finished objective before
// starting the next, or reports success after the last. CurrentMission and CurrentObjective are
// the shared position that these steps read and move. EnemyKilled and outside messages feed into
// Progressed.
ql::Instance<ObjectivesHandler> ObjectivesHandler::instance;

void ObjectivesHandler::awake() {
  instance = this;
  bind("Progressed", &ObjectivesHandler::Progressed);
  bind("EnemyKilled", &ObjectivesHandler::EnemyKilled);
  bind("InitMission", &ObjectivesHandler::InitMission);
}

std::string ObjectivesHandler::GetStatment(int index) const {
  if (index < 0 || index >= static_cast<int>(AllMissions.size())) {
    ql::log::warning(fmt::format("no mission {} in a table of {}", index, AllMissions.size()));
    return "";
  }
  return AllMissions[static_cast<std::size_t>(index)].Statment;
}

Objective* ObjectivesHandler::objectiveAt(int index) {
  if (CurrentMission < 0 || CurrentMission >= static_cast<int>(AllMissions.size())) return nullptr;
  std::vector<Objective>& objectives = AllMissions[static_cast<std::size_t>(CurrentMission)].Objectives;
  if (index < 0 || index >= static_cast<int>(objectives.size())) return nullptr;
  return &objectives[static_cast<std::size_t>(index)];
}

void ObjectivesHandler::InitMission(int index) {
  if (index < 0 || index >= static_cast<int>(AllMissions.size())) return;
  CurrentMission = index;
  InitObjective(0);
}

void ObjectivesHandler::InitObjective(int index) {
  Objective* objective = objectiveAt(index);
  if (!objective) return;
  CurrentObjective = index;
  for (AssociateObject& entry : objective->AssociatedObjects) {
    if (!entry.AssociatedObject) continue;
    // Caught per entry, so a missing location or a failed spawn costs that one creature and the
    // loop goes on to the rest.
    try {
      const glm::vec3 at = entry.AssociatedObjectLocation.checked().transform().position();
      entry.Creature = &engine().instantiate(entry.AssociatedObject, at, glm::quat(1, 0, 0, 0));
    } catch (const std::exception& e) {
      ql::log::error(fmt::format("{}: {}", entry.AssociatedObject.name, e.what()));
      ql::log::error(kCreatureNotCreated);
    }
  }
  if (objective->ObjectiveType == ObjectiveTypes::kill) {
    // Counted from the entries, not from the creatures spawned: three entries need three
    // EnemyKilled() calls.
    enemies = static_cast<int>(objective->AssociatedObjects.size());
    TotalEnemies = enemies;
  }
}

void ObjectivesHandler::ClearObjective(int index) {
  Objective* objective = objectiveAt(index);
  if (!objective) return;
  // An entry that never spawned has an empty Creature and is passed over.
  for (AssociateObject& entry : objective->AssociatedObjects)
    if (ql::GameObject* creature = entry.Creature.get()) engine().destroy(*creature);
}

void ObjectivesHandler::Progressed() {
  const bool missionValid = CurrentMission >= 0 && CurrentMission < static_cast<int>(AllMissions.size());
  const int count =
      missionValid ? static_cast<int>(AllMissions[static_cast<std::size_t>(CurrentMission)].Objectives.size()) : 0;
  // With three objectives, finishing index 2 gives 2 + 1 >= 3 and reports success. An invalid
  // mission counts as 0 objectives and takes the same branch.
  if (CurrentObjective + 1 >= count) {
    if (GameManager* manager = GameManager::instance.get()) manager->OnSucessAfter(kSuccessDelay);
    else ql::log::warning("mission done but there is no game manager to report it to");
    return;
  }
  // Must come before InitObjective(), which moves CurrentObjective on; afterwards this call would
  // destroy the creatures just spawned.
  ClearObjective(CurrentObjective);
  InitObjective(CurrentObjective + 1);
}

void ObjectivesHandler::EnemyKilled() {
  --enemies;
  if (enemies <= 0) Progressed();
}

}  // namespace quillon
