// ReactionController and HexagonCollider.
#include "gameplay/health/reaction_controller.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/navigation.h"

namespace quillon {

// Turns hits into animator cross-fades and ends the character on death. The type, default and
// direction entry points all pick a Reaction and hand it to React(const Reaction&), which starts
// it and records it in LastReaction; update watches that state to clear Reacting. Once OnDeath has
// set isdead, later hits and deaths are ignored.
void ReactionController::awake() { bind("OnDeath", &ReactionController::OnDeath); }

void ReactionController::start() {
  Reacting = isdead = false;
  if (!ThisAnimator) ThisAnimator = getComponent<ql::Animator>();
  if (!ThisAudioSource) ThisAudioSource = getComponent<ql::AudioSource>();
}

void ReactionController::update() {
  if (!Reacting || !ThisAnimator) return;
  const ql::AnimatorStateInfo info = ThisAnimator->currentStateInfo(ReactionLayer);
  // The name is checked as well as the time, so a different state near its end on this layer does
  // not clear the flag.
  if (info.isName(LastReaction.State) && info.normalizedTime > 0.95f) Reacting = false;
}

void ReactionController::React(HitType hit) {
  for (const Reaction& r : AllReactions)
    if (r.Type == hit) return React(r);
  React(Default);
}

void ReactionController::React() { React(Default); }

void ReactionController::ReactFrom(const glm::vec3& direction) {
  // side below can reach 3, so a shorter list would be indexed past its end.
  if (SideStates.size() < 4) return React();
  // The side the hit came from, in this object's frame: a round flying along -forward struck
  // the front.
  const glm::vec3 d = glm::inverse(transform().rotation()) * -direction;
  std::size_t side = 0;
  // Unrotated, direction (0, 0, -1) gives d.z = 1 and side 0 (front); (-1, 0, 0) gives d.x = 1 and
  // side 3 (right). A tie goes to front or back.
  if (std::abs(d.x) > std::abs(d.z)) side = d.x > 0 ? 3 : 2;
  else side = d.z >= 0 ? 0 : 1;
  // Copying Default keeps its clip and fade time; only the state differs by side.
  Reaction r = Default;
  r.State = SideStates[side];
  React(r);
}

void ReactionController::React(const Reaction& reaction) {
  if (isdead) return;
  if (ThisAnimator) {
    ThisAnimator->crossFade(reaction.State, reaction.TransDuration, ReactionLayer);
    // Set only with an animator, since update could not clear it without one.
    Reacting = true;
  }
  if (ThisAudioSource && reaction.Clip) ThisAudioSource->playOneShot(reaction.Clip);
  LastReaction = reaction;
}

void ReactionController::OnDeath() {
  if (isdead) return;
  if (ThisAnimator) ThisAnimator->setTrigger("Die");
  isdead = true;
  // Only components are destroyed; the object stays for the death animation.
  if (auto* agent = getComponent<ql::NavMeshAgent>()) engine().destroy(*agent);
  engine().destroy(*this);
}

void HexagonCollider::onTriggerEnter(ql::Collider& other) {
  if (other.gameObject().compareTag("Player")) engine().destroy(gameObject());
}

}  // namespace quillon
