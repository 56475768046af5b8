// PlayerAnimationListener: on the character model (a child of the player object), it turns the
// model's animation events into calls on the player: the climb path's stages and the jump.
#pragma once

#include "platform/engine.h"

namespace quillon {

class PlayerBehaviour;
class TransformPathMaker;

class PlayerAnimationListener : public ql::Behaviour {
 public:
  ql::Ref<TransformPathMaker> pathMaker;     // the player object's path maker
  ql::Ref<PlayerBehaviour> playerBehaviour;  // the PlayerBehaviour on that object

  void PlayPathMaker();
  void ResetPathMaker();
  void NextClimbState();
  void Jump();

  void awake() override;
  void start() override;
};

}  // namespace quillon
