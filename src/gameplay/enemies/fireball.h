// Fireball: a thrown projectile of a ranged enemy. It flies straight at its speed, sweeping a
// sphere along each frame's step; the first collider it touches (not its thrower's) takes the
// thrower's damages (as a blow would: a HealthManager, else the PlayerBehaviour), the impact
// effect plays there and the ball is gone. It burns out after its lifetime.
#pragma once

#include <string>

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class Fireball : public ql::Behaviour {
 public:
  glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit
  float speed = 12.0f;
  float radius = 0.2f;
  float lifetime = 4.0f;
  int damage_int = 0;
  int damage_float = 0;
  ql::Ref<ql::GameObject> owner;                // never hit
  std::string impactEffect = "fireball_burst";  // an effect preset

  void update() override;
  // What it hit (nullptr while flying or burnt out).
  const ql::GameObject* hitObject() const { return hit_.get(); }

 private:
  float age_ = 0.0f;
  bool done_ = false;
  ql::Ref<ql::GameObject> hit_;
};

}  // namespace quillon
