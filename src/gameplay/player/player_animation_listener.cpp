// PlayerAnimationListener: the animation events "PlayPathMaker", "ResetPathMaker",
// "NextClimbState" and "Jump".
#include "gameplay/player/player_animation_listener.h"

#include "gameplay/helpers/scene_helpers.h"
#include "gameplay/player/player_behaviour.h"

namespace quillon {

void PlayerAnimationListener::awake() {
  bind("PlayPathMaker", &PlayerAnimationListener::PlayPathMaker);
  bind("ResetPathMaker", &PlayerAnimationListener::ResetPathMaker);
  bind("NextClimbState", &PlayerAnimationListener::NextClimbState);
  bind("Jump", &PlayerAnimationListener::Jump);
}

void PlayerAnimationListener::start() {
  // The player object is the nearest one above the model that has a PlayerBehaviour.
  if (!playerBehaviour) playerBehaviour = gameObject().getComponentInParent<PlayerBehaviour>();
  if (!pathMaker && playerBehaviour) pathMaker = playerBehaviour->getComponent<TransformPathMaker>();
}

void PlayerAnimationListener::PlayPathMaker() {
  if (pathMaker) pathMaker->Play();
}

void PlayerAnimationListener::ResetPathMaker() {
  if (pathMaker) pathMaker->Reset();
}

void PlayerAnimationListener::NextClimbState() {
  if (pathMaker) pathMaker->NextState();
}

void PlayerAnimationListener::Jump() {
  if (playerBehaviour) playerBehaviour->Jump();
}

}  // namespace quillon
