// PlayerAim: aiming on input and, after animation, the spine and the weapon holder turned
// toward the aim, with lean at cover edges and recoil.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "gameplay/player/player_behaviour.h"
#include "platform/engine.h"

namespace quillon {

class PlayerAim : public ql::Behaviour {
 public:
  ql::Ref<PlayerBehaviour> pB;
  // The weapon holder turned toward the aim (default: a child "AimHelper" made at start at
  // head height) and the spine bone turned for aiming (default: the model's "Spine" bone).
  ql::Ref<ql::GameObject> aimHelper;
  ql::Ref<ql::GameObject> aimHelperSpine;
  PlayerBehaviour::Direction spineFacingDirection = PlayerBehaviour::Direction::Forward;
  float lean = 0.0f, recoil = 0.0f;
  glm::quat aimRotationSpineAux{1.0f, 0.0f, 0.0f, 0.0f}, aimRotationAux{1.0f, 0.0f, 0.0f, 0.0f};
  glm::quat startSpineRot{1.0f, 0.0f, 0.0f, 0.0f};

  // The aim rotations back to rest, the spine's start rotation taken.
  void reset();
  // Aim input (hold or toggle) and the drawn weapon's pose.
  void Aim();
  // After animation: the spine and the weapon holder.
  void spineAim();
  // The lean probe at a cover edge.
  bool SomethingInFrontAim(float distance) const;
};

}  // namespace quillon
