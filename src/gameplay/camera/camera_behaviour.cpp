// CameraBehaviour and MMapCameraFollow.
#include "gameplay/camera/camera_behaviour.h"

#include "platform/model.h"

#include <algorithm>

#include "gameplay/input/controller.h"
#include "gameplay/player/player_behaviour.h"
#include "platform/physics.h"
#include "platform/runtime.h"

namespace quillon {

namespace {

// Steers the player's camera rig and a minimap follower. start finds the rig parts the scene left
// unset, and update does nothing until both pivots and the camera are there. Each frame update
// turns the pivots, probes the shoulders and the space behind, then picks a distance and lift_ for
// GoSmooth to ease towards. GoSmooth also swaps shoulders, so it depends on the collision flags
// being set earlier in the same frame. The rig moves to the hips after the casts.
float lerp01(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

}  // namespace

void CameraBehaviour::start() {
  if (!pB) pB = getComponent<PlayerBehaviour>();
  if (!controller) controller = getComponent<Controller>();
  originalSide = cameraOffset.x;
  currentCamDistance = maxDistance;
  if (cameraOffset.x >= 0) aimIsRightSide = true;
  if (!pB) return;
  // The rig's parts by their place in the hierarchy, where the scene did not set them.
  PlayerBehaviour& p = *pB;
  // Each step needs the part found by the one before. Pivots set by the scene are kept, but the
  // camera is taken from the second pivot's first child whenever there is one.
  if (!p.cameraParent)
    if (ql::Transform* rig = transform().find(kCameraRigObject)) p.cameraParent = &rig->gameObject();
  if (p.cameraParent && !p.camPivot[0] && p.cameraParent->transform().childCount() > 0)
    p.camPivot[0] = &p.cameraParent->transform().child(0)->gameObject();
  if (p.camPivot[0] && !p.camPivot[1] && p.camPivot[0]->transform().childCount() > 0)
    p.camPivot[1] = &p.camPivot[0]->transform().child(0)->gameObject();
  if (p.camPivot[1] && p.camPivot[1]->transform().childCount() > 0)
    p.cam = &p.camPivot[1]->transform().child(0)->gameObject();
}

bool CameraBehaviour::aiming() const { return pB && pB->aim; }

void CameraBehaviour::update() {
  if (!pB || !controller) return;
  PlayerBehaviour& p = *pB;
  if (!p.camPivot[0] || !p.camPivot[1] || !p.cam) return;
  const float dt = static_cast<float>(ql::deltaTime());
  ql::Transform& yaw = p.camPivot[0]->transform();
  ql::Transform& pitch = p.camPivot[1]->transform();
  ql::Transform& cam = p.cam->transform();

  camAngleX += controller->camxAxis * mouseSensitivity;
  yaw.localRotation = ql::eulerToQuat({0.0f, camAngleX, 0.0f});
  camAngleZ -= controller->camyAxis * mouseSensitivity;
  const bool aim = aiming();
  currentAimDifference = aim ? aimDifference : 0.0f;
  // The limit eases over instead of jumping, so aiming while looking down does not snap the view:
  // at 60 frames a second the first step from 89 is 19 * 0.133, to about 86.5.
  downClamp = aim ? lerp01(downClamp, 70.0f, 8.0f * dt) : lerp01(downClamp, 89.0f, 5.0f * dt);
  camAngleZ = std::clamp(camAngleZ, -60.0f, downClamp);
  pitch.localRotation = ql::eulerToQuat({camAngleZ, 0.0f, 0.0f});

  ql::QueryFilter filter;
  // The casts start inside the character, whose own colliders would otherwise block them.
  filter.skip = &gameObject();
  filter.triggers = ql::QueryTriggerInteraction::Ignore;
  const glm::vec3 o = yaw.position();
  // Read after both pivots were turned, so the probes follow this frame's view.
  const glm::vec3 back = -cam.forward(), right = cam.right();
  currentSideCollision =
      ql::physics::sphereCast(o, 0.2f, back + right * cameraOffset.x, nullptr, maxDistance * 0.5f, filter);
  oppositeSideCollision =
      ql::physics::sphereCast(o, 0.2f, back - right * cameraOffset.x, nullptr, maxDistance * 0.5f, filter);

  if (controller->GetInputDown(controller->SwitchAimSideKey) && controller->canSwitchAimSide &&
      !oppositeSideCollision) {
    aimIsRightSide = !aimIsRightSide;
    cameraOffset.x = -cameraOffset.x;
    // Without this, GoSmooth would put the old shoulder back on the next frame without aim.
    originalSide = cameraOffset.x;
  }
  sideCollision = aim && currentSideCollision;

  ql::RaycastHit hit;
  // A thin probe straight back over half the distance comes first, then a wider one leaning
  // towards the shoulder over all of it. hit belongs to whichever struck.
  bool blocked = ql::physics::sphereCast(o, 0.1f, back, &hit, maxDistance * 0.5f, filter);
  if (!blocked)
    blocked = ql::physics::sphereCast(o, 0.2f, back + right * (cameraOffset.x * 0.5f), &hit, maxDistance, filter);
  const glm::vec3 up = pitch.up();
  if (blocked) {
    currentCamDistance = std::clamp(glm::distance(o, hit.point) - currentAimDifference, 0.1f, maxDistance);
    lift_ = liftFor(currentCamDistance - 0.3f, o, up, filter);
    // Stops 0.3 short of the hit: a wall 1.2 away gives z = -0.9. The rate of 100 pulls in almost
    // at once, while the free case eases out at 10.
    GoSmooth(0.0f, 0.3f - currentCamDistance, 100.0f);
  } else {
    currentCamDistance = maxDistance - currentAimDifference;
    lift_ = liftFor(currentCamDistance, o, up, filter);
    GoSmooth(cameraOffset.x, -currentCamDistance, 10.0f);
  }

  // Uses the eased position GoSmooth just set, not the target.
  hideCharacter(glm::length(cam.localPosition) < hideCharacterWithin);

  if (p.cameraParent) {
    // Without a ragdoll rig, the hips of a standing character: 1 above the feet.
    const glm::vec3 hips = p.hips() ? p.hips()->transform().position() : transform().position() + transform().up();
    p.cameraParent->transform().setPosition(hips + transform().up() * cameraOffset.y);
  }

  if (recoilInfluence) {
    glm::quat target(1.0f, 0.0f, 0.0f, 0.0f);
    if (p.aimer().recoil > 0.1f) {
      const float r1 = ql::random().range(-p.aimer().recoil, p.aimer().recoil),
                  r2 = ql::random().range(-p.aimer().recoil, p.aimer().recoil);
      // A small turn written straight as a quaternion: recoil 0.5 with factor 20 gives parts up to
      // 0.025, about 2.9 degrees per axis. At 0.1 or less the target stays the identity and the
      // camera settles back.
      target = glm::normalize(glm::quat(1.0f, r1 / recoilInfluenceFactor, r2 / recoilInfluenceFactor, 0.0f));
    }
    cam.localRotation =
        glm::slerp(cam.localRotation, target, std::clamp(2.0f * static_cast<float>(ql::deltaTime()), 0.0f, 1.0f));
  }
}

float CameraBehaviour::liftFor(float back, const glm::vec3& pivot, const glm::vec3& up,
                               const ql::QueryFilter& filter) const {
  // Also keeps a zero minDistance out of the division below.
  if (back >= minDistance || minDistance <= 0.0f || liftHeight <= 0.0f) return 0.0f;
  // Half of minDistance gives half the rise: 0.45 of 0.9 lifts 0.375. A negative back is clamped
  // to the full liftHeight.
  float lift = liftHeight * std::clamp((minDistance - back) / minDistance, 0.0f, 1.0f);
  // The camera keeps 0.15 below a ceiling.
  constexpr float kRadius = 0.1f, kClearance = 0.15f;
  ql::RaycastHit above;
  if (ql::physics::sphereCast(pivot, kRadius, up, &above, lift + kClearance, filter))
    lift = std::max(0.0f, std::min(lift, above.distance - kClearance));
  return lift;
}

void CameraBehaviour::hideCharacter(bool hide) {
  // Touches the renderers only when the state changes, not every frame.
  if (hide == characterHidden_) return;
  characterHidden_ = hide;
  // The body's parts under the animated model (the held weapon keeps showing).
  ql::GameObject* model = pB && pB->playerAnimator ? &pB->playerAnimator->gameObject() : nullptr;
  if (!model) return;
  for (ql::SkinnedMeshRenderer* r : model->getComponentsInChildren<ql::SkinnedMeshRenderer>(true)) r->setEnabled(!hide);
}

void CameraBehaviour::GoSmooth(float x, float z, float t) {
  const bool aim = aiming();
  if (sideCollision && !oppositeSideCollision) {
    // Remembers the shoulder held before the forced swap; the branch below restores it once aiming
    // ends.
    originalSide = cameraOffset.x;
    aimIsRightSide = !aimIsRightSide;
    cameraOffset.x = -cameraOffset.x;
  } else if (!aim) {
    cameraOffset.x = originalSide;
    aimIsRightSide = originalSide >= 0;
  }
  // Aiming overrides the x passed in, even the 0 for a blocked view; with both shoulders blocked
  // the camera is centred.
  if (aim) x = sideCollision && oppositeSideCollision ? 0.0f : (aimIsRightSide ? 0.6f : -0.6f);
  ql::Transform& cam = pB->cam->transform();
  const float f = std::clamp(t * static_cast<float>(ql::deltaTime()), 0.0f, 1.0f);
  cam.localPosition = glm::mix(cam.localPosition, glm::vec3(x, lift_, z), f);
}

void MMapCameraFollow::lateUpdate() {
  if (!player) return;
  const glm::vec3 p = player->transform().position();
  // Keeps its own height and follows only x and z.
  transform().setPosition({p.x, transform().position().y, p.z});
}

}  // namespace quillon
