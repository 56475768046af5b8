// PlayerBehaviour: the player's third-person character controller: input to the velocity of a
// physics body, facing, ground check with friction switching, extra gravity, run easing, jump,
// crouch with the shrinking capsule and the ceiling check, the animator parameters, life and
// death. The weapon fields carry "no weapon" values until weapons arrive.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"

class Controller;

class PlayerBehaviour : public ql::Behaviour {
 public:
  enum class Direction { Forward = 0, Back = 1, Up = 2, Down = 3, Left = 4, Right = 5 };

  // ---- set in the scene (empty ones are looked up at start: the body, the capsule and the
  // controller on this object, the animator below it, the main camera)
  ql::Ref<ql::Animator> playerAnimator;
  ql::Ref<ql::Rigidbody> rb;
  ql::Ref<ql::CapsuleCollider> capsuleC;
  ql::Ref<Controller> controller;
  // Turned to face the movement (default: the first child, the character's model; else this
  // object).
  ql::Ref<ql::GameObject> transformToRotate;
  ql::Ref<ql::GameObject> cam;                // its forward and right define the move directions
  ql::Ref<ql::GameObject> cameraParent;       // the camera rig's root, which follows the hips
  std::array<ql::Ref<ql::GameObject>, 2> camPivot;  // yaw and pitch pivots of the camera rig
  std::vector<ql::Ref<ql::Rigidbody>> boneRb;  // the ragdoll's bone bodies; entry 0 is the hips
  ql::Ref<ql::UiImage> LifeBar;               // may be empty

  glm::vec3 moveAxis{0.0f};
  float life = 100.0f;
  float MaxLife = 100.0f;
  float crouchSpeed = 1.0f, walkSpeed = 2.3f, runSpeed = 4.6f, aimWalkSpeed = 1.5f;
  bool dead = false;
  bool crouch = false, aim = false;
  float jumpForce = 7.0f;
  bool ragdollWhenFall = true;
  float characterHeight = 1.0f, crouchHeight = 0.75f;
  Direction spineFacingDirection = Direction::Forward;

  float xAxis = 0.0f, yAxis = 0.0f;
  glm::quat rotationAux{1.0f, 0.0f, 0.0f, 0.0f};
  float _capsuleSize = 0.0f;
  float currentMovementState = 1.0f;
  float runKeyPressed = 1.0f;  // 1 walking, 2 running
  bool grounded = false, inMoveState = false, climbing = false, climbHit = false;

  // ---- weapon state, read by movement and the camera ("no weapon" until weapons arrive)
  bool equippedWeapon = false;
  ql::Ref<ql::GameObject> currentWeapon;
  int currentWeaponID = -1;
  bool currentWeaponReloading() const { return false; }
  std::vector<ql::Ref<ql::GameObject>> weapons;
  bool switchingWeapons = false, halfSwitchingWeapons = true;
  float lean = 0.0f, recoil = 0.0f;

  void start() override;
  void update() override;

  void Damage(float amount);
  void Die();
  void Revive();
  void Jump();
  void UpdateLifeBar();

  // The hips body (nullptr without a ragdoll).
  ql::Rigidbody* hips() const { return boneRb.empty() ? nullptr : boneRb[0].get(); }
  // Whether something lies 0.5 ahead at chest height (the ray the movement and animator use).
  bool somethingInFront() const;
  // The "State" value without an animator (the same easing the animator parameter gets).
  float stateValue() const { return state_; }

 private:
  void initialise();
  void playerMovement();
  void updateAnimatorParameters();
  void checkClimbHeight();
  void groundCheck();
  void crouchUpdate();
  ql::Transform& turned() const;
  ql::QueryFilter selfFilter() const;

  float state_ = 1.0f;
  ql::PhysicMaterial* pM_ = nullptr;
};
