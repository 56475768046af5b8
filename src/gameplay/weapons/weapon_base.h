// WeaponBase: one weapon lying in the scene or carried by the player character. It fires hitscan
// rays from the camera (spread growing with recoil, several rays a shot for shotguns) or
// projectiles from its barrel, counts magazine and reserve, reloads over time, animates and
// sounds its shots, places bullet holes from the HUD's pool and eases itself into per-state
// poses in the character's weapon holder.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "gameplay/weapons/impact_effects.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/effects.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace quillon {

class PlayerBehaviour;

class WeaponBase : public ql::Behaviour {
 public:
  enum class ShootingMode { Raycast = 0, Projectile = 1 };
  enum class UseLeftHand { No = 0, Yes = 1 };
  enum class PositioningPresets { PistolPreset = 0, RiflePreset = 1, RPGPreset = 2, Custom = 3 };

  // The hip and aim poses in use, local to the weapon holder.
  struct CurrentPositioning {
    glm::vec3 defaultPosition{0.0f};
    glm::quat defaultRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 aimingPosition{0.0f};
    glm::quat aimingRotation{1.0f, 0.0f, 0.0f, 0.0f};
    static CurrentPositioning defaultSettings() { return {}; }
  };

  // A rotation given by its four components as the presets write them (not unit length):
  // normalised.
  static glm::quat components(float x, float y, float z, float w);
  // The hip and aim poses of a preset (Custom: the default settings).
  static CurrentPositioning preset(PositioningPresets p);

  // ---- parts, found at start under the first child (the animated model)
  ql::Ref<ql::GameObject> mesh;                 // "Mesh"
  ql::Ref<ql::Rigidbody> rb;                    // while lying in the scene
  ql::Ref<ql::BoxCollider> bc;                  // disabled while carried
  ql::Ref<ql::GameObject> barrel;               // "Barrel": the muzzle
  bool usingLeftHand = true;                    // the left hand grips the weapon (read by the hand IK)
  bool canShoot = true;                         // not read
  ql::Ref<PlayerBehaviour> pB;                  // the owner, set on pick-up
  ql::Ref<ql::GameObject> leftHand, rightHand;  // "LeftHand", "RightHand": grip points
  ql::Ref<ql::Animator> animator;               // on the first child
  bool shootProgress = false, isColliding = false, reloadProgress = false;

  // ---- configuration
  std::string weapon;  // type name: pick-ups of the same name merge ammunition
  int raysPerShot = 1;
  ShootingMode shootingMode = ShootingMode::Raycast;
  ql::Template projectile;  // spawned per shot in Projectile mode
  int maxInClipBullets = 10;
  int reloadBullets = 30;  // reserve
  float fireRate = 0.2f;   // seconds between shots
  float recoil = 1.0f;
  float reloadTime = 1.5f;
  int currentAmmo = 0;  // = maxInClipBullets at start
  UseLeftHand useLeftHand = UseLeftHand::Yes;
  bool updatePreset = false;  // apply PositioningPreset on the next frame
  PositioningPresets PositioningPreset = PositioningPresets::RiflePreset;
  std::vector<ql::Ref<ql::ParticleSystem>> WeaponEffectsPlay;  // muzzle effects, found at each shot
  glm::vec3 inventoryPos{0.0f, -0.5f, 0.2f};
  glm::quat inventoryRot = components(0.5f, -0.35f, 0.0f, 1.0f);
  CurrentPositioning currentPositioning = CurrentPositioning::defaultSettings();
  std::array<glm::vec3, 2> startPos{};  // grips at start: 0 left, 1 right
  std::array<glm::quat, 2> startRot{glm::quat(1, 0, 0, 0), glm::quat(1, 0, 0, 0)};
  float currentRecoil = 0.0f;  // spread factor
  ql::Ref<ql::AudioSource> audioS;
  ql::AudioClipPtr pickUpAudio, shotAudio, noAmmoAudio, reloadAudio, aimAudio, switchAudio;
  ql::Sprite icon, centerCross;
  // The scene's tracer and impact emitters (a hitscan weapon finds or makes them at start;
  // none: its rounds leave no tracer or impact burst).
  ql::Ref<ImpactEffects> effects;

  void awake() override;
  void start() override;
  void update() override;
  void fixedUpdate() override;

  // Starts a shot cycle, or reloads when empty.
  void Shoot();
  // Starts a reload when the magazine is not full, there is reserve and none runs.
  void Reload();
  // Eases the weapon toward the pose of the owner's state (reference is not read).
  void MoveTo(ql::Transform* reference = nullptr);
  void AimAudio();
  // Pick-up: sound, the body goes, the collider is off, the holster pose.
  void PutInInventory();
  // A new body and the collider on again.
  void RemoveFromInventory();
  // Shows or hides the model; shown plays the switch sound, hidden snaps to the holster pose.
  void ToggleRenderer(bool value);
  void SetDefaultPositioning(glm::vec3 defaultPos, glm::quat defaultRot, glm::vec3 aimPos, glm::quat aimRot);

  // Carried by an owner whose selected weapon this is.
  bool selected() const;
  // The camera the rays start from: the owner's, else the main camera (nullptr without one).
  ql::Transform* shotCamera() const;
  // The line of the barrel-in-wall check (from behind the weapon to its front).
  std::pair<glm::vec3, glm::vec3> barrelLine() const;
  // One hitscan shot and one projectile shot, as a shot cycle fires them (tests call them).
  void hitscanShot();
  void projectileShot();
  // The spread of ray i: a random point in the unit sphere × currentRecoil, × i for i ≥ 1.
  glm::vec3 raySpread(int i);
  // What the shots' queries skip: the owner (the rays leave from inside it) and triggers.
  ql::QueryFilter shotFilter() const;
  // Whether the owner is aiming.
  bool ownerAiming() const;

 private:
  ql::Routine shotCycle();
  ql::Routine reloadCycle();
  void resetGrips();
  void playOnce(const ql::AudioClipPtr& clip);
};

// Removes an effect object a while after it was detached from its parent.
class DestroyAfterTime : public ql::Behaviour {
 public:
  float time = 1.0f;
  void update() override;

 private:
  bool scheduled_ = false;
};

}  // namespace quillon
