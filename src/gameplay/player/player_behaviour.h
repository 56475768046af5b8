// PlayerBehaviour: the player's third-person character controller: input to the velocity of a
// physics body, facing, ground check with friction switching, extra gravity, run easing, jump,
// crouch with the shrinking capsule and the ceiling check, the animator parameters, the ragdoll
// (falls, death) and getting up. Its parts are components of their own on the same object,
// each with its own fields, stepped by this one in a fixed order every frame: PlayerLife (life
// and death), PlayerClimb (ledges), PlayerFootsteps, PlayerInventory (the weapons carried) and
// PlayerAim (aiming, the spine and the weapon holder).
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

namespace quillon {

class CameraBehaviour;
class Controller;
class PlayerAim;
class PlayerClimb;
class PlayerFootsteps;
class PlayerInventory;
class PlayerLife;
class RagdollHelper;
class WeaponBase;

class PlayerBehaviour : public ql::Behaviour {
 public:
  enum class Direction { Forward = 0, Back = 1, Up = 2, Down = 3, Left = 4, Right = 5 };

  // How the character moves (the level's "walk_speed", "jump_force", ... set them).
  struct Movement {
    float crouchSpeed = 1.0f, walkSpeed = 2.3f, runSpeed = 4.6f, aimWalkSpeed = 1.5f;
    float jumpForce = 7.0f;
    float characterHeight = 1.0f, crouchHeight = 0.75f;  // capsule scale standing / crouched
    bool ragdollWhenFall = true;                         // a fall faster than 15 ragdolls
  };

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
  ql::Ref<Controller> controller;
  // Turned to face the movement (default: the first child, the character's model; else this
  // object).
  ql::Ref<ql::GameObject> transformToRotate;
  ql::Ref<ql::GameObject> cam;                      // its forward and right define the move directions
  ql::Ref<ql::GameObject> cameraParent;             // the camera rig's root, which follows the hips
  std::array<ql::Ref<ql::GameObject>, 2> camPivot;  // yaw and pitch pivots of the camera rig
  std::vector<ql::Ref<ql::Rigidbody>> boneRb;       // the ragdoll's bone bodies; entry 0 is the hips
  ql::Ref<ql::GameObject> hipsParent;               // where the hips bone returns after a ragdoll
  ql::Ref<CameraBehaviour> cameraBehaviour;         // default: the one on this object

  Movement movement;

  // ---- this frame's state
  glm::vec3 moveAxis{0.0f};
  bool crouch = false, aim = false;
  float xAxis = 0.0f, yAxis = 0.0f;
  glm::quat rotationAux{1.0f, 0.0f, 0.0f, 0.0f};
  float _capsuleSize = 0.0f;
  float currentMovementState = 1.0f;
  float runKeyPressed = 1.0f;  // 1 walking, 2 running
  bool grounded = false, inMoveState = false;

  // ---- the parts (made on this object when missing, at the latest when first asked for)
  void ensureParts();
  PlayerLife& life() const;
  PlayerClimb& climber() const;
  PlayerFootsteps& footsteps() const;
  PlayerInventory& inventory() const;
  PlayerAim& aimer() const;

  void awake() override;
  void start() override;
  void update() override;
  void lateUpdate() override;

  void Damage(float amount);
  // Damage dealt from a place (a blow, a fireball, a blast): the HUD points toward it.
  void DamageFrom(float amount, const glm::vec3& from);
  void Die();
  void Revive();
  bool dead() const;
  // Needs JumpKey pressed this frame (the input and the model's "Jump" event both call it).
  void Jump();
  // Animated to ragdoll and back (ignored while the simulated hips move faster than 1).
  void ToggleRagdoll();
  // Whether the ragdoll is on or blending back (false without one).
  bool ragdolled() const;
  // Not ragdolled.
  bool animated() const;
  bool climbing() const;
  bool currentWeaponReloading() const;
  // The on-screen switch's request for weapon slot numberID (the inventory decides).
  void SwitchfromOther(int numberID);

  // The hips body (nullptr without a ragdoll).
  ql::Rigidbody* hips() const { return boneRb.empty() ? nullptr : boneRb[0].get(); }
  // Whether something lies 0.5 ahead at chest height (the ray the movement and animator use).
  bool somethingInFront() const;
  // The "State" value without an animator (the same easing the animator parameter gets).
  float stateValue() const { return state_; }
  // The part turned to face a direction (the model; this object without one).
  ql::Transform& turnedTransform() const { return turned(); }
  // Physics queries of the character: its own object skipped, triggers ignored.
  ql::QueryFilter selfFilter() const;

 private:
  void initialise();
  void playerMovement();
  void updateAnimatorParameters();
  void findParts();
  void fallCheck();
  void getUpCheck();
  void groundCheck();
  void crouchUpdate();
  void fireAndReload();
  ql::Transform& turned() const;
  // The bone bodies and their colliders on (ragdolled) or off (animated: the animation moves
  // the bones, and the capsule alone meets the world, so the physics step does not carry a
  // dozen kinematic bodies that follow every bone).
  void setBoneBodies(bool on);
  std::vector<ql::Collider*> boneColliders_;

  mutable ql::Ref<PlayerLife> life_;
  mutable ql::Ref<PlayerClimb> climb_;
  mutable ql::Ref<PlayerFootsteps> footsteps_;
  mutable ql::Ref<PlayerInventory> inventory_;
  mutable ql::Ref<PlayerAim> aim_;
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

}  // namespace quillon

#include "gameplay/player/player_aim.h"        // IWYU pragma: export
#include "gameplay/player/player_climb.h"      // IWYU pragma: export
#include "gameplay/player/player_footsteps.h"  // IWYU pragma: export
#include "gameplay/player/player_inventory.h"  // IWYU pragma: export
#include "gameplay/player/player_life.h"       // IWYU pragma: export
