// ProjectileBase and SwitchWeapon.
#include "gameplay/weapons/projectile_base.h"

#include <algorithm>
#include <unordered_set>

#include "gameplay/player/player_behaviour.h"
#include "gameplay/weapons/weapon_base.h"
#include "platform/animation.h"
#include "platform/effects.h"

namespace quillon {

namespace {
// Damage is divided by the distance: closer than this counts as this close (no division by 0).
constexpr float kNearest = 0.05f;
}  // namespace

void ProjectileBase::start() {
  if (!rb) rb = getComponent<ql::Rigidbody>();
  if (rb && addForce == DoForce::AtStart) rb->addForce(transform().forward() * force, ql::ForceMode::Acceleration);
}

void ProjectileBase::fixedUpdate() {
  if (rb && addForce == DoForce::InFixedUpdate && !exploded_)
    rb->addForce(transform().forward() * force, ql::ForceMode::Acceleration);
}

void ProjectileBase::onCollisionEnter(const ql::Collision&) { Explode(); }

void ProjectileBase::Explode() {
  if (exploded_) return;
  exploded_ = true;
  const glm::vec3 at = transform().position();
  ql::QueryFilter filter;
  filter.triggers = ql::QueryTriggerInteraction::Ignore;
  filter.skip = &gameObject();
  // A character with several colliders or a body with several shapes is hurt and pushed once.
  std::unordered_set<const PlayerBehaviour*> hurt;
  std::unordered_set<const ql::Rigidbody*> pushed;
  for (ql::Collider* c : ql::physics::overlapSphere(at, explosionRadius, filter)) {
    ql::Rigidbody* body = c->attachedRigidbody();
    if (!body) continue;
    if (PlayerBehaviour* player = c->gameObject().getComponentInParent<PlayerBehaviour>();
        player && hurt.insert(player).second) {
      const float distance = std::max(glm::length(at - player->transform().position()), kNearest);
      player->DamageFrom(damage / distance, at);
      // Blown off its feet (a character without a ragdoll ignores the toggle).
      if (player->animated()) player->ToggleRagdoll();
    }
    if (pushed.insert(body).second) body->addExplosionForce(explosionForce, at, explosionRadius);
  }
  if (particle) engine().instantiate(particle, at);
  if (trail) {
    // Left behind to fade where it is; a DestroyAfterTime on it removes it later, otherwise
    // the trail goes once its last point has faded.
    for (ql::ParticleSystem* p : trail->getComponentsInChildren<ql::ParticleSystem>()) p->stop();
    if (auto* t = trail->getComponent<ql::TrailRenderer>()) {
      if (!trail->getComponent<DestroyAfterTime>()) t->autodestruct = true;
      t->detach();
    } else {
      trail->transform().setParent(nullptr, true);
    }
  }
  engine().destroy(gameObject());
}

// ---------------------------------------------------------------------------------------------

void SwitchWeapon::awake() { bind("Swapit", &SwitchWeapon::Swapit); }

void SwitchWeapon::start() {
  CurrentIndex = 0;
  showOnly(0);
}

void SwitchWeapon::showOnly(int index) {
  for (std::size_t i = 0; i < Buttons.size(); ++i)
    if (Buttons[i]) Buttons[i]->setActive(static_cast<int>(i) == index);
}

void SwitchWeapon::Swapit() {
  if (Buttons.empty()) return;
  CurrentIndex = (CurrentIndex + 1) % static_cast<int>(Buttons.size());
  if (pbset) pbset->SwitchfromOther(CurrentIndex);
  showOnly(CurrentIndex);
}

}  // namespace quillon
