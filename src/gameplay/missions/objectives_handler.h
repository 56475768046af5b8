// Missions and objectives: the mission records (Mission, Objective, AssociateObject) and
// ObjectivesHandler, which spawns the creatures of the current objective, counts the enemies of
// a kill objective and moves on to the next objective or reports success to the game manager.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

enum class ObjectiveTypes { kill = 0, rescue = 1, secure = 2 };

// One thing spawned for an objective.
struct AssociateObject {
  bool DeActivateAfterCompletion = false;            // configured per entry; nothing reads it
  ql::Template AssociatedObject;                     // what to spawn; may be empty
  ql::Ref<ql::GameObject> AssociatedObjectLocation;  // the spawn position (its transform's)
  ql::Ref<ql::GameObject> Creature;                  // the spawned instance, set at run time
};

struct Objective {
  ObjectiveTypes ObjectiveType = ObjectiveTypes::kill;
  std::vector<AssociateObject> AssociatedObjects;
};

struct Mission {
  std::string Name;                   // a label for the designer; nothing reads it
  std::string Statment;               // shown before play
  std::vector<Objective> Objectives;  // done in order
};

class ObjectivesHandler : public ql::Behaviour {
 public:
  // The live handler, published when the object wakes (before any scene-start code runs).
  static ql::Instance<ObjectivesHandler> instance;

  // Seconds of game time between the last objective and the success panel.
  static constexpr float kSuccessDelay = 2.0f;
  // The error line of a spawn that failed (after the error itself).
  static constexpr const char* kCreatureNotCreated = "Creature is not Created";

  std::vector<Mission> AllMissions;
  // Kill-objective enemies still alive and spawned; 0 until a kill objective starts, kept
  // across objectives of other types.
  int enemies = 0;
  int TotalEnemies = 0;

  void awake() override;

  // The statement of mission index. An index outside the table gives "" and a warning line.
  std::string GetStatment(int index) const;
  // Starts mission index at its first objective; an index outside the table is ignored.
  void InitMission(int index);
  // Starts objective index of the current mission: spawns its creatures and, for a kill
  // objective, sets both counters to its number of entries. Out of range: ignored.
  void InitObjective(int index);
  // Destroys the creatures of objective index of the current mission. Out of range: ignored.
  void ClearObjective(int index);
  // The current objective is done: the next one starts, or after the last the game manager
  // shows success kSuccessDelay seconds later (the last objective's creatures stay).
  void Progressed();
  // One enemy of the current kill objective died; at 0 left the objective is done.
  void EnemyKilled();

  int currentMission() const { return CurrentMission; }
  int currentObjective() const { return CurrentObjective; }

 private:
  // The current mission's objective index, or nullptr when either index is out of range.
  Objective* objectiveAt(int index);

  int CurrentMission = 0;
  int CurrentObjective = 0;
};

}  // namespace quillon
