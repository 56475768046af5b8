// ProjectileBase: a fired projectile pushed forward by force that explodes on its first
// contact: the player within the radius takes damage divided by its distance (and tumbles into
// its ragdoll), every body within the radius is shoved, the explosion effect is spawned and the
// smoke trail is left to fade. SwitchWeapon: the on-screen button that cycles weapon slots.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

namespace quillon {

class PlayerBehaviour;

class ProjectileBase : public ql::Behaviour {
 public:
  enum class DoForce { AtStart = 0, InFixedUpdate = 1 };

  float force = 2000.0f;
  DoForce addForce = DoForce::AtStart;
  ql::Ref<ql::Rigidbody> rb;
  float damage = 70.0f;
  float explosionForce = 1000.0f;
  float explosionRadius = 30.0f;
  ql::Template particle;          // the explosion, spawned without rotation
  ql::Ref<ql::GameObject> trail;  // may be empty: detached on explosion so it can fade

  void start() override;
  void fixedUpdate() override;
  void onCollisionEnter(const ql::Collision& collision) override;

  // The explosion at the projectile's position (the first contact calls it once).
  void Explode();
  bool exploded() const { return exploded_; }

 private:
  bool exploded_ = false;
};

class SwitchWeapon : public ql::Behaviour {
 public:
  std::vector<ql::Ref<ql::GameObject>> Buttons;  // one per weapon slot
  int CurrentIndex = 0;
  ql::Ref<PlayerBehaviour> pbset;

  void awake() override;
  void start() override;
  // The next slot (wrapping), asked of the character, and only its button shown. The index
  // moves on even when the character refuses the switch.
  void Swapit();

 private:
  void showOnly(int index);
};

}  // namespace quillon
