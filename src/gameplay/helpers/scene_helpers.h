// Small components placed on scene objects: TransformPathMaker moves an object through a short
// list of way points one stage at a time (the engine of the player's ledge climb, which fills
// in the way points and steps the stages); Rotator spins an object; ThirdPersonCover's
// DelayedDisable switches an object off a fixed time after it was switched on; csAnimationPlay
// marks an object and does nothing.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/physics.h"

namespace quillon {

class TransformPathMaker : public ql::Behaviour {
 public:
  bool play = false;  // the path is running
  // Frame of the way points' sideways and forward parts (scene configuration). Without one
  // the world frame serves (origin, +X right, +Z forward).
  ql::Transform* reference = nullptr;
  ql::Rigidbody* rb = nullptr;  // the body on this object, found at start
  int state = 0;                // index of the current way point
  // Way points: x along reference right, y absolute height, z along reference forward.
  std::vector<glm::vec3> points;
  // Approach factor per way point: each frame the object covers pointsTime[state] x frame time
  // of the remaining way (capped at all of it). A missing entry counts as 0.
  std::vector<float> pointsTime;
  glm::vec3 correctPosition{0.0f};  // world target of the current way point

  // If not playing: targets the current way point, makes the body kinematic and starts.
  void Play();
  // Advances to the next way point, or finishes (Reset) after the last; nothing once past it.
  void NextState();
  // Makes the body non-kinematic, stops and goes back to the first way point.
  void Reset();
  // correctPosition for the current way point.
  void CorrectPosition();
  // One approach step (every frame while playing).
  void MoveTo();

  void start() override;
  void update() override;
};

class Rotator : public ql::Behaviour {
 public:
  float speed = 0;  // degrees per second
  bool ForwardX = false, ForwardY = false, ForwardZ = false;
  bool ReverseX = false, ReverseY = false, ReverseZ = false;

  void update() override;
};

namespace ThirdPersonCover {

class DelayedDisable : public ql::Behaviour {
 public:
  float Delay = 1.0f;  // seconds of game time; a negative value set in the scene counts as 0
  float _timer = 0;

  void awake() override;
  void onEnable() override;
  void update() override;
};

}  // namespace ThirdPersonCover

class csAnimationPlay : public ql::Behaviour {};

}  // namespace quillon
