// The mission table of the game, read from the data file missions.toml: statements, difficulty
// and objectives; the templates they spawn (placeholder enemy bodies, a hostage, a zone to
// secure) and the table turned into the objectives handler's missions over the gameplay
// scene's spawn points.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gameplay/missions/objectives_handler.h"
#include "platform/data.h"
#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

struct ObjectiveData {
  ObjectiveTypes type = ObjectiveTypes::kill;
  std::string kind;              // the template spawned at each spawn point (templateNamed)
  std::vector<int> spawnPoints;  // one entry per spawn point index of the level
};

struct MissionData {
  std::string name;
  std::string statement;
  std::string level = "arena";  // levels/LEVEL.toml and levels/LEVEL_weapons.toml
  int difficulty = 1;           // 1 = easiest; picks the enemies' row of values
  std::vector<ObjectiveData> objectives;
};

// Reads a mission file (ql::DataError "FILE: field: problem" on a bad one).
std::vector<MissionData> readMissions(const ql::DataTable& file);
// The game's table from the build's data folder, read on first use (until the static reset).
const std::vector<MissionData>& missionTable();

struct EnemyKind;
// The enemy kinds of the game's mission file, and one by name (nullptr: none of that name).
const std::vector<EnemyKind>& enemyKinds();
const EnemyKind* enemyKindNamed(std::string_view kind);

// The number of missions in the game (the level grid of the menu shows one button each).
int missionCount();

// The level of mission index ("arena" for an index outside the table).
std::string missionLevel(int index);

// The table's statement of mission index (the text the game manager shows).
const char* missionStatement(int index);

// Health of an enemy: 8 rifle hits, or one shotgun blast at close range.
inline constexpr float kEnemyHealth = 40.0f;
// What every enemy body carries to be shot: kEnemyHealth with its floating bar, hit and death
// sounds, blood at chest height (spraying forward, toward the player it faces) and hit reactions.
void addEnemyHealth(ql::GameObject& enemy);

// A stand-in enemy body: a capsule tagged "Enemy" with a physics body, a HealthManager (its
// floating bar, hit and death sounds, blood), a ReactionController. Its "OnDeath" message (sent
// by the HealthManager when health runs out) reports the kill to the objectives handler once,
// tips the body over and hides the bar.
class PlaceholderEnemy : public ql::Behaviour {
 public:
  void awake() override;
  void OnDeath();
  bool dead() const { return dead_; }

 private:
  bool dead_ = false;
};

const ql::Template& enemyTemplate();
// A hostage to reach (rescue objectives) and a zone to reach (secure objectives); both carry
// an ObjectiveTrigger.
const ql::Template& hostageTemplate();
const ql::Template& secureZoneTemplate();
// The template of a built-in kind ("Enemy": the placeholder body, "Hostage", "SecureZone"); null
// for any other name (the file's own enemy kinds are built by enemyTemplate).
const ql::Template* templateNamed(std::string_view kind);

// The whole table as missions whose entries spawn at spawnPoints[i] (the level's spawn points
// by index).
std::vector<Mission> buildMissionTable(const std::vector<ql::Ref<ql::GameObject>>& spawnPoints);

}  // namespace quillon
