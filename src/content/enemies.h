// The enemies the mission table spawns: kinds read from missions.toml ([[enemy]]: melee or
// ranged, stopping distance, and per mission difficulty the agent's speed, sight range, attack
// delay and damage), each built as its model (the kind's `model`, "enemy" by default) with its animator, a kinematic capsule,
// a navigation agent in the crowd, MyAICharacterSimple and a radar marker; a ranged kind throws
// fireballs. The setting gameplay.enemy_damage_scale scales every enemy's damage.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/data.h"
#include "platform/engine.h"

namespace quillon {

struct EnemyLevel {
  float speed = 2.0f;        // agent top speed, m/s
  float range = 10.0f;       // sight range, m
  float attackDelay = 2.0f;  // seconds between attacks
  int damage = 5;            // per blow or fireball (before the damage scale)
};

struct EnemyKind {
  std::string kind;
  bool ranged = false;
  float stoppingDistance = 1.3f;
  std::string model = "enemy";     // a shipped model on the character rig
  std::vector<EnemyLevel> levels;  // by difficulty 1, 2, ...; harder ones use the last
  const EnemyLevel& level(int difficulty) const;
};

// The [[enemy]] tables of a mission file (ql::DataError on a bad one).
std::vector<EnemyKind> readEnemyKinds(const ql::DataTable& file);

// The multiplier of every enemy's damage (gameplay.enemy_damage_scale, 1 by default).
float enemyDamageScale();
void setEnemyDamageScale(float scale);

// The template of an enemy of kind at a mission difficulty. Built at a spawn point off the
// navigation mesh it moves to the mesh point nearest to it and logs the problem.
ql::Template enemyTemplate(const EnemyKind& kind, int difficulty);
// The fireball a ranged enemy throws.
const ql::Template& fireballTemplate();

// An "Enemy" object that has not died (placeholder bodies and hunting enemies alike).
bool isLiveEnemy(const ql::GameObject& object);

}  // namespace quillon
