// PlayerLife: the player character's life: damage, the life bar, death (which the character
// turns into failure and a ragdoll) and where the last blow came from.
#pragma once

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quillon {

class PlayerBehaviour;

class PlayerLife : public ql::Behaviour {
 public:
  ql::Ref<PlayerBehaviour> pB;  // the character on this object
  float MaxLife = 100.0f;       // life at start ("max_life")
  float life = 100.0f;
  bool dead = false;
  ql::Ref<ql::UiImage> LifeBar;  // may be empty; filled to life / MaxLife
  // Where the last damage with a place came from, and how many such hits there were (the HUD
  // points toward it).
  glm::vec3 lastHitFrom{0.0f};
  int hitsTaken = 0;

  // Full life, alive.
  void reset();
  // Ignored while dead; life <= 0 kills (through the character's Die).
  void Damage(float amount);
  void DamageFrom(float amount, const glm::vec3& from);
  // dead, life 0, the bar refreshed.
  void markDead();
  void UpdateLifeBar();
};

}  // namespace quillon
