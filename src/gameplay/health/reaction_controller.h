// ReactionController: hit-reaction animations chosen by hit type, and the death of a character
// once (trigger "Die", its navigation agent and this component go). HexagonCollider: a trigger
// object that goes away when the player touches it.
#pragma once

#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace quillon {

enum class HitType { None = 0, RightJab = 1, LeftJab = 2, RightKick = 3, LeftKick = 4, FireBall = 5 };

struct Reaction {
  std::string Name;  // a label only
  HitType Type = HitType::None;
  std::string State;           // animator state
  float TransDuration = 0.1f;  // cross-fade seconds
  std::string DeathState;      // not read
  ql::AudioClipPtr Clip;       // may be empty
};

class ReactionController : public ql::Behaviour {
 public:
  ql::Ref<ql::Animator> ThisAnimator;        // empty: the one on this object
  ql::Ref<ql::AudioSource> ThisAudioSource;  // empty: the one on this object
  int ReactionLayer = 0;
  Reaction Default;
  std::vector<Reaction> AllReactions;
  bool Reacting = false;
  bool isdead = false;
  Reaction LastReaction;

  void awake() override;
  void start() override;
  void update() override;

  // The first reaction of that type, else Default.
  void React(HitType hit);
  void React(const Reaction& reaction);
  void React();
  // A hit travelling along direction (world): the reaction of the side it struck, from
  // SideStates (front, back, left, right), or Default when those are not set.
  void ReactFrom(const glm::vec3& direction);
  void OnDeath();
  std::vector<std::string> SideStates;  // front, back, left, right; empty: Default only
};

class HexagonCollider : public ql::Behaviour {
 public:
  void onTriggerEnter(ql::Collider& other) override;
};

}  // namespace quillon
