// MyAICharacterSimple: an enemy that finds the player by tag, chases it on the navigation mesh
// once it comes within Range (or once shot: "StartFollow" from its health), turns to face it,
// attacks every AttackDelay seconds at the agent's stopping distance with a randomly chosen
// attack state, and on "OnDeath" plays a death state, reports the kill to the objectives once
// and is removed 3 s later.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gameplay/enemies/chase.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/runtime.h"

namespace quillon {

inline constexpr const char* kEnemyTag = "Enemy";

class MyAICharacterSimple : public ql::Behaviour {
 public:
  // Attacks reach this much past the stopping distance (the target's own body), straight-line.
  static constexpr float kReachSlack = 1.0f;
  // The crowd brakes its agents to a stand a little short of the stopping distance: arrival
  // counts within this much beyond it.
  static constexpr float kArrivalTolerance = 0.2f;

  ql::Ref<ql::NavMeshAgent> agent;
  ql::Ref<ql::Animator> m_animator;
  ql::Ref<ql::GameObject> target;  // default: the object tagged "Player"
  float Range = 10.0f;
  bool FollowOnceSeen = false;
  bool seen = false;
  std::vector<std::string> AttackState;
  std::vector<std::string> DeathState;
  float AttackDelay = 2.0f;
  float DelayTimer = 0.0f;
  bool UseRaycast = false;
  int AttackLayer = ql::kAllLayers;
  int damage_int = 10;    // to targets with a HealthManager
  int damage_float = 10;  // to the player character
  bool DeathChk = false;
  // A ranged enemy: set, the blow is a projectile of this template (carrying a Fireball) thrown
  // from the hand's height at the victim's chest, and the damages go with it.
  ql::Template projectile;
  float projectileSpeed = 12.0f;
  float throwHeight = 1.5f;

  void awake() override;
  void start() override;
  void update() override;

  void StartFollow();
  void OnDeath();
  void SetTarget(ql::GameObject* newTarget);
  void Attack();

  // Where the last attack went (nullptr: the ray hit nothing) and how many attacks were made.
  const ql::GameObject* lastVictim() const { return lastVictim_.get(); }
  int attacks() const { return attacks_; }

 private:
  // The agent has arrived: its path is known and it is within its stopping distance, and the
  // target is within reach in a straight line.
  bool atAttackDistance() const;
  void launch(ql::GameObject& victim);
  ql::Ref<ql::GameObject> lastVictim_;
  int attacks_ = 0;
  Chase chase_;
};

// Deals an enemy's blow: ApplyDamage(healthDamage) on a HealthManager of the victim (or above
// it: a limb's collider), else Damage(playerDamage) on its PlayerBehaviour. False when the
// victim has neither.
bool dealEnemyDamage(ql::GameObject& victim, int healthDamage, float playerDamage, const glm::vec3& from);

}  // namespace quillon
