// The mission table of the game: statements and objectives as data, the templates they spawn
// (placeholder enemy bodies, a hostage, a zone to secure) and the table turned into the
// objectives handler's missions over the gameplay scene's spawn points.
#pragma once

#include <vector>

#include "gameplay/missions/objectives_handler.h"
#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

// The number of missions in the game (the level grid of the menu shows one button each).
int missionCount();

// Spawn points the table refers to by index; the gameplay scene lays out this many.
inline constexpr int kSpawnPointCount = 16;

// The table's statement of mission index (the text the game manager shows).
const char* missionStatement(int index);

// A stand-in enemy body: a capsule tagged "Enemy". Its "OnDeath" message reports the kill to
// the objectives handler once and tips the body over.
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

// The whole table as missions whose entries spawn at spawnPoints[i] (kSpawnPointCount objects).
std::vector<Mission> buildMissionTable(const std::vector<ql::Ref<ql::GameObject>>& spawnPoints);

}  // namespace quillon
