// MyAICharacterSimple.
#include "gameplay/enemies/my_ai_character_simple.h"

#include <cmath>

#include "gameplay/enemies/fireball.h"
#include "gameplay/health/health_manager.h"
#include "gameplay/missions/objectives_handler.h"
#include "gameplay/player/player_behaviour.h"
#include "platform/log.h"

namespace quillon {

namespace {

// Needs a non-empty list, which both callers check first. The size serves as an exclusive upper
// bound, so the index stays inside.
const std::string& pick(const std::vector<std::string>& states) {
  return states[static_cast<std::size_t>(ql::random().range(0, static_cast<int>(states.size())))];
}

}  // namespace

// The HealthManager is looked for first, so a victim with both components takes only healthDamage.
// The origin of the blow reaches only the player's DamageFrom.
bool dealEnemyDamage(ql::GameObject& victim, int healthDamage, float playerDamage, const glm::vec3& from) {
  if (HealthManager* h = victim.getComponentInParent<HealthManager>()) {
    h->ApplyDamage(static_cast<float>(healthDamage));
    return true;
  }
  if (PlayerBehaviour* p = victim.getComponentInParent<PlayerBehaviour>()) {
    p->DamageFrom(playerDamage, from);
    return true;
  }
  return false;
}

void MyAICharacterSimple::awake() {
  // These are the message names HealthManager sends to its object, so both sides must keep the
  // same spelling.
  bind("StartFollow", &MyAICharacterSimple::StartFollow);
  bind("OnDeath", &MyAICharacterSimple::OnDeath);
}

void MyAICharacterSimple::start() {
  if (!target) target = engine().findWithTag("Player");
  DeathChk = false;
  if (!agent) agent = gameObject().getComponentInChildren<ql::NavMeshAgent>();
  if (!m_animator) m_animator = gameObject().getComponentInChildren<ql::Animator>();
  Chase::takeOver(agent.get());
  // The first blow also waits a full AttackDelay.
  DelayTimer = AttackDelay;
}

void MyAICharacterSimple::update() {
  // Looked up again here so that a player who appears after start, or replaces a lost target, is
  // still found.
  if (!target) target = engine().findWithTag("Player");
  ql::GameObject* t = target.get();
  if (!t) return;
  const glm::vec3 at = transform().position();
  const glm::vec3 to = t->transform().position();
  seen = Chase::sees(seen, glm::distance(at, to), Range, FollowOnceSeen);
  if (!seen) return;

  // The step comes before the distance test, so that test reads the agent after any new
  // destination was requested this frame.
  const float speed = chase_.step(transform(), agent.get(), to);
  if (ql::Animator* anim = m_animator.get()) anim->setFloat("Forward", speed);
  if (atAttackDistance()) Attack();
}

bool MyAICharacterSimple::atAttackDistance() const {
  const ql::NavMeshAgent* a = agent.get();
  const ql::GameObject* t = target.get();
  // While a path is pending the remaining distance does not yet describe the way to the current
  // destination.
  if (!a || !t || a->pathPending()) return false;
  if (a->remainingDistance() > a->stoppingDistance + kArrivalTolerance) return false;
  // An agent without a path (the target off the mesh) or at the end of a partial one is not
  // next to its target.
  const glm::vec3 d = t->transform().position() - transform().position();
  // Height is left out, so a target on a step still counts. With a stopping distance of 2, the
  // path may have 2.2 left and the flat distance may be 3.
  return glm::length(glm::vec2(d.x, d.z)) <= a->stoppingDistance + kReachSlack;
}

// Called by update only at attack distance, so the delay stands still while the target is farther
// off. The call that brings DelayTimer to zero still returns; the blow falls on the next one.
void MyAICharacterSimple::Attack() {
  if (DelayTimer > 0) {
    DelayTimer -= static_cast<float>(ql::deltaTime());
    return;
  }
  // Reset before the victim is known, so a ray that misses costs the full delay and counts as an
  // attack too.
  DelayTimer = AttackDelay;
  ++attacks_;
  if (!AttackState.empty())
    if (ql::Animator* anim = m_animator.get()) anim->crossFade(pick(AttackState), 0.25f);
  ql::GameObject* victim = nullptr;
  if (UseRaycast) {
    ql::RaycastHit hit;
    ql::QueryFilter filter;
    filter.layerMask = AttackLayer;
    filter.skip = &gameObject();
    // The ray follows the body's facing, so the victim is whatever it meets on AttackLayer within
    // 5 units, which need not be the target.
    if (ql::physics::raycast(transform().position(), transform().forward(), &hit, 5.0f, filter))
      victim = hit.gameObject;
  } else {
    victim = target.get();
  }
  lastVictim_ = victim;
  if (!victim) return;
  // A thrown attack deals nothing here; Fireball::update applies the damages on contact.
  if (projectile) {
    launch(*victim);
  } else {
    dealEnemyDamage(*victim, damage_int, static_cast<float>(damage_float), transform().position());
  }
}

void MyAICharacterSimple::launch(ql::GameObject& victim) {
  const glm::vec3 from = transform().position() + glm::vec3(0, throwHeight, 0) + transform().forward() * 0.6f;
  const glm::vec3 to = victim.transform().position() + glm::vec3(0, 1.2f, 0);
  glm::vec3 dir = to - from;
  const float length = glm::length(dir);
  // Fireball needs a unit direction. When both points nearly coincide, the forward axis stands in
  // for a division by almost zero.
  dir = length > 1e-4f ? dir / length : transform().forward();
  ql::GameObject& ball = engine().instantiate(projectile, from, ql::lookRotation(dir));
  Fireball* f = ball.getComponent<Fireball>();
  // A template without a Fireball gets one, so the damages always have a carrier.
  if (!f) f = &ball.addComponent<Fireball>();
  f->direction = dir;
  f->speed = projectileSpeed;
  f->damage_int = damage_int;
  f->damage_float = damage_float;
  f->owner = &gameObject();
}

void MyAICharacterSimple::StartFollow() { seen = true; }

void MyAICharacterSimple::SetTarget(ql::GameObject* newTarget) {
  target = newTarget;
  // Without this, a new target within kRepathDistance of the old destination would not get a
  // destination of its own.
  chase_.reset();
}

void MyAICharacterSimple::OnDeath() {
  // HealthManager sends "OnDeath" on each hit at or below zero health; only the first may count as
  // a kill.
  if (DeathChk) return;
  DeathChk = true;
  if (ql::NavMeshAgent* a = agent.get()) engine().destroy(*a);
  if (!DeathState.empty())
    if (ql::Animator* anim = m_animator.get()) anim->crossFade(pick(DeathState), 0.25f);
  if (ObjectivesHandler* handler = ObjectivesHandler::instance.get()) {
    handler->EnemyKilled();
  } else {
    ql::log::warning("enemy died but there is no objectives handler");
  }
  engine().destroy(gameObject(), 3.0);
  // The behaviour goes at once, ending the chase and attacks, while the body stays for the death
  // state. It comes last because the steps above still use its members.
  engine().destroy(*this);
}

}  // namespace quillon
