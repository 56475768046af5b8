// CameraBehaviour: the over-the-shoulder camera of the player character: yaw and pitch pivots
// from the look axes, sphere casts that keep it off walls, the aim zoom and pitch limit, the
// shoulder swap (by key, and while aiming into a blocked shoulder), following the character,
// recoil shake. MMapCameraFollow keeps a minimap camera above the player.
#pragma once

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/physics.h"

namespace quillon {

class Controller;
class PlayerBehaviour;

// The rig under the player object: CameraRig (root) > yaw pivot > pitch pivot > camera, each the
// first child of the one before.
inline constexpr const char* kCameraRigObject = "CameraRig";

class CameraBehaviour : public ql::Behaviour {
 public:
  ql::Ref<PlayerBehaviour> pB;  // default: the PlayerBehaviour on this object
  ql::Ref<Controller> controller;
  bool recoilInfluence = true;
  float recoilInfluenceFactor = 20.0f;
  glm::vec2 cameraOffset{0.5f, 1.5f};  // x: shoulder (sign = side); y: rig height above the hips
  float maxDistance = 2.0f;
  // Pulled in nearer than minDistance behind the pivot (a wall behind the player), the camera
  // rises over the head, up to liftHeight when it reaches the pivot, so the head stays below the
  // view instead of filling it (a ceiling stops the rise).
  float minDistance = 0.9f;
  float liftHeight = 0.75f;
  // Still closer than this to its pivot (no room to rise), the camera would look through the
  // character's head: the character's skinned body is hidden until it backs off.
  float hideCharacterWithin = 0.55f;
  bool characterHidden() const { return characterHidden_; }
  float aimDifference = 0.3f;
  float mouseSensitivity = 3.0f;
  float currentCamDistance = 0.0f;
  float currentAimDifference = 0.0f;
  float camAngleX = 0.0f, camAngleZ = 0.0f;
  float downClamp = 89.0f;
  bool aimIsRightSide = false;
  float originalSide = 0.0f;
  bool sideCollision = false, currentSideCollision = false, oppositeSideCollision = false;

  void start() override;
  void update() override;
  void GoSmooth(float x, float z, float t);

 private:
  void hideCharacter(bool hide);
  // The rise over the head for a camera `back` behind the pivot, as far as the room above allows.
  float liftFor(float back, const glm::vec3& pivot, const glm::vec3& up, const ql::QueryFilter& filter) const;
  bool characterHidden_ = false;
  float lift_ = 0.0f;  // this frame's target rise
  bool aiming() const;
};

class MMapCameraFollow : public ql::Behaviour {
 public:
  ql::Ref<ql::GameObject> player;
  void lateUpdate() override;
};

}  // namespace quillon
