// PlayerBehaviour: the player's third-person character controller: input to the velocity of a
// physics body, facing, ground check with friction switching, extra gravity, run easing, jump,
// crouch with the shrinking capsule and the ceiling check, climbing onto "Climbable" ledges
// through the path maker, footsteps from the foot bones, the animator parameters, the ragdoll
// (falls, death) and getting up, life and death; and (player_weapons.cpp) aiming, the spine and
// weapon-holder aim, the weapon inventory with pick-up by touch, drawing, holstering, slot
// switching, firing and reloading.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"

class CameraBehaviour;
class Controller;
class RagdollHelper;
class TransformPathMaker;
class WeaponBase;

class PlayerBehaviour : public ql::Behaviour {
 public:
  enum class Direction { Forward = 0, Back = 1, Up = 2, Down = 3, Left = 4, Right = 5 };

  // ---- set in the scene (empty ones are looked up at start: the body, the capsule and the
  // controller on this object, the animator below it, the main camera). A model whose rig has
  // the mannequin's bones gets what the ragdoll and the footsteps need at start when the scene
  // sets none: a RagdollHelper (with its RagdollRig) and a PlayerAnimationListener on the
  // animator's object, the bone bodies, the hips' parent and the foot bones; the object gets a
  // TransformPathMaker of three way points (reference: the model) and an AudioSource for the
  // steps ("footstep_1").
  ql::Ref<ql::Animator> playerAnimator;
  ql::Ref<RagdollHelper> ragdollh;
  ql::Ref<ql::Rigidbody> rb;
  ql::Ref<ql::CapsuleCollider> capsuleC;
  ql::Ref<TransformPathMaker> pathMaker;
  ql::Ref<Controller> controller;
  // Turned to face the movement (default: the first child, the character's model; else this
  // object).
  ql::Ref<ql::GameObject> transformToRotate;
  ql::Ref<ql::GameObject> cam;                      // its forward and right define the move directions
  ql::Ref<ql::GameObject> cameraParent;             // the camera rig's root, which follows the hips
  std::array<ql::Ref<ql::GameObject>, 2> camPivot;  // yaw and pitch pivots of the camera rig
  std::vector<ql::Ref<ql::Rigidbody>> boneRb;       // the ragdoll's bone bodies; entry 0 is the hips
  ql::Ref<ql::GameObject> hipsParent;               // where the hips bone returns after a ragdoll
  ql::Ref<ql::UiImage> LifeBar;                     // may be empty
  // The weapon holder turned toward the aim (default: a child "AimHelper" made at start at
  // head height) and the spine bone turned for aiming (default: the model's "Spine" bone).
  ql::Ref<ql::GameObject> aimHelper;
  ql::Ref<ql::GameObject> aimHelperSpine;
  ql::Ref<CameraBehaviour> cameraBehaviour;  // default: the one on this object
  ql::Ref<ql::GameObject> AimButton;         // the on-screen aim button, shown once a weapon is drawn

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
  ql::AudioClipPtr footStepAudio;
  ql::Ref<ql::AudioSource> audioSource;
  ql::Ref<ql::GameObject> leftFoot, rightFoot;     // foot bones for the step detector
  bool leftCanStep = false, rightCanStep = false;  // the detector is armed (only the first is used)
  float factor = 0.45f;                            // foot distance of a step (set at start)
  bool equippedbefore = false;                     // a weapon was drawn when a climb began
  float climbY = 0.0f;                             // height of the ledge being climbed
  // The climbing hands: the weight eases toward 1 while climbing, and the targets lie on the
  // ledge either side (for the hand IK).
  float climbHandWeight = 0.0f;
  glm::vec3 leftHandClimbTarget{0.0f}, rightHandClimbTarget{0.0f};

  float xAxis = 0.0f, yAxis = 0.0f;
  glm::quat rotationAux{1.0f, 0.0f, 0.0f, 0.0f};
  float _capsuleSize = 0.0f;
  float currentMovementState = 1.0f;
  float runKeyPressed = 1.0f;  // 1 walking, 2 running
  bool grounded = false, inMoveState = false, climbing = false, climbHit = false;

  // ---- weapons
  int bagLimit = 5;
  float switchWeaponTime = 0.5f;
  float bellyOffset = 0.0f;  // added to the forward offset of every weapon pose
  bool equippedWeapon = false;
  ql::Ref<WeaponBase> currentWeapon;
  int currentWeaponID = 0;
  bool currentWeaponReloading() const;
  std::vector<ql::Ref<WeaponBase>> weapons;  // in pick-up order; a slot is an index
  ql::Ref<ql::GameObject> leftHandInWeapon, rightHandInWeapon;
  ql::Ref<ql::GameObject> collidedWith;  // the object being touched
  bool switchingWeapons = false, halfSwitchingWeapons = true;
  // Raised on draw, holster and switch.
  std::vector<std::function<void()>> OnWeaponSwitch;
  float lean = 0.0f, recoil = 0.0f;
  glm::quat aimRotationSpineAux{1.0f, 0.0f, 0.0f, 0.0f}, aimRotationAux{1.0f, 0.0f, 0.0f, 0.0f};
  glm::quat startSpineRot{1.0f, 0.0f, 0.0f, 0.0f};

  void awake() override;
  void start() override;
  void update() override;
  void lateUpdate() override;
  void onCollisionEnter(const ql::Collision& collision) override;
  void onCollisionStay(const ql::Collision& collision) override;
  void onCollisionExit(const ql::Collision& collision) override;
  void onTriggerEnter(ql::Collider& other) override;
  void onTriggerExit(ql::Collider& other) override;

  void Damage(float amount);
  // Damage dealt from a place (a blow, a fireball, a blast): the HUD points toward it.
  void DamageFrom(float amount, const glm::vec3& from);
  // Where the last damage with a place came from, and how many such hits there were.
  glm::vec3 lastHitFrom{0.0f};
  int hitsTaken = 0;
  void Die();
  void Revive();
  // Needs JumpKey pressed this frame (the input and the model's "Jump" event both call it).
  void Jump();
  void UpdateLifeBar();
  // Animated to ragdoll and back (ignored while the simulated hips move faster than 1).
  void ToggleRagdoll();
  // Whether the ragdoll is on or blending back (false without one).
  bool ragdolled() const;

  // ---- aiming and weapon handling
  void Aim();
  void EquipWeaponToggle();
  // The slot keys: the highest pressed this frame is asked for.
  void SwitchWeapon();
  void SwitchfromOther(int numberID);
  ql::Routine WeaponSwitchProgress(int numberP);
  void PickUpWeapon();
  // A free weapon lying within pickUpReach of the feet (the nearest), or nullptr: the HUD's
  // prompt names it, and PickUpWeaponKey takes it without touching it first.
  WeaponBase* weaponInReach() const;
  float pickUpReach = 1.3f;
  WeaponBase* GetCurrentWeapon() const;
  // The lean probe at a cover edge.
  bool SomethingInFrontAim(float distance) const;
  // Not ragdolled.
  bool animated() const;
  // A contact of the character (its capsule, or a bone's collider through PlayerTouchRelay):
  // collidedWith = o, unless a weapon being touched would give way to something else.
  void touching(ql::GameObject* o);
  void untouched(ql::GameObject* o);

  // The hips body (nullptr without a ragdoll).
  ql::Rigidbody* hips() const { return boneRb.empty() ? nullptr : boneRb[0].get(); }
  // Whether something lies 0.5 ahead at chest height (the ray the movement and animator use).
  bool somethingInFront() const;
  // The "State" value without an animator (the same easing the animator parameter gets).
  float stateValue() const { return state_; }
  // The part turned to face a direction (the model; this object without one).
  ql::Transform& turnedTransform() const { return turned(); }

 private:
  void initialise();
  void playerMovement();
  void updateAnimatorParameters();
  void findParts();
  void climbCheck();
  void fallCheck();
  void getUpCheck();
  void groundCheck();
  void crouchUpdate();
  void fireAndReload();
  void weaponHandling();
  void spineAim();
  void raiseWeaponSwitch();
  void requestSlot(int slot);
  bool aimingRight() const;
  void footsteps();
  ql::Transform& turned() const;
  ql::QueryFilter selfFilter() const;

  float state_ = 1.0f;
  ql::PhysicMaterial* pM_ = nullptr;
};

// On each ragdoll bone of the player: the bones' colliders meet what the capsule would (a weapon
// at the feet is shoved by a shin before the capsule reaches it), so their contacts count as the
// character's.
class PlayerTouchRelay : public ql::Behaviour {
 public:
  ql::Ref<PlayerBehaviour> player;
  void onCollisionEnter(const ql::Collision& c) override;
  void onCollisionStay(const ql::Collision& c) override;
  void onCollisionExit(const ql::Collision& c) override;
};
