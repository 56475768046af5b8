// The weapon kinds of the game, read from the data file weapons.toml, and the templates built
// from them: a weapon lying in the scene (its model with the weapon animator, muzzle flash,
// body, box and sounds), the rocket it may fire and the explosion the rocket leaves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "gameplay/weapons/weapon_base.h"
#include "platform/data.h"
#include "platform/engine.h"

namespace quillon {

struct WeaponKind {
  std::string name;
  std::string model;
  WeaponBase::PositioningPresets preset = WeaponBase::PositioningPresets::RiflePreset;
  int magazine = 10;
  int reserve = 30;
  float fireRate = 0.2f;
  float recoil = 0.5f;
  float reloadTime = 1.5f;
  int rays = 1;
  WeaponBase::ShootingMode mode = WeaponBase::ShootingMode::Raycast;
  std::string projectile;  // a projectile kind ("rocket") in projectile mode
  bool leftHand = true;
  glm::vec3 collider{0.08f, 0.2f, 0.9f};
  std::string shot;
};

// Reads a weapons file (ql::DataError "FILE: field: problem" on a bad one).
std::vector<WeaponKind> readWeaponKinds(const ql::DataTable& file);
// The game's kinds from the build's data folder, read on first use.
const std::vector<WeaponKind>& weaponKinds();
// The kind of that name; nullptr when there is none.
const WeaponKind* weaponKind(std::string_view name);

// Fills o (a fresh object) with a weapon of kind: tag "Weapon", the model as the first child
// (with its animator), a muzzle flash under "Barrel", a body, the box, an audio source and the
// WeaponBase set from the kind.
WeaponBase& buildWeapon(ql::GameObject& o, const WeaponKind& kind);
// A template per kind, made on first use; throws std::out_of_range for an unknown kind.
const ql::Template& weaponTemplate(std::string_view kind);
// The rocket (model, body without gravity, capsule, smoke trail, ProjectileBase) and the
// explosion it spawns (the effect and its sound).
const ql::Template& rocketTemplate();
const ql::Template& explosionTemplate();

}  // namespace quillon
