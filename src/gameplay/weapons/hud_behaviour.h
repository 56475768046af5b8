// HUDBehaviour: the weapon HUD on the player object (crosshair that grows with recoil and shows
// only while aiming, ammunition and reserve, the weapon icon) and the pool of bullet-hole decals
// the hitscan weapons place, made once when the scene starts and reused in a ring.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/runtime.h"
#include "platform/ui.h"

class PlayerBehaviour;
class WeaponBase;

class HUDBehaviour : public ql::Behaviour {
 public:
  static ql::Instance<HUDBehaviour> instance;

  ql::Ref<PlayerBehaviour> pB;  // the character on this object, found at start
  ql::Ref<ql::GameObject> weaponInfo;  // panel with the icon and the ammunition
  ql::Ref<ql::Text> weaponAmmo;
  ql::Ref<ql::UiImage> weaponIcon;
  ql::Ref<ql::UiImage> centerCross;
  ql::Ref<WeaponBase> currentWeapon;  // the weapon shown, updated on every switch
  int maxBulletHolesInScene = 100;
  int nextBulletHole = 0;
  std::vector<ql::Ref<ql::GameObject>> bulletHoles;
  // The pool's entry (a Decal on its object); empty: the generated bullet hole.
  ql::Template bulletHoleTemplate;

  void awake() override;
  void start() override;
  void update() override;

  void WeaponInfo();
  void GetWeaponSprites();
  void bulletHolesCleaner() {}
  // Puts pool entry nextBulletHole at point with its back along normal, activates it and
  // advances nextBulletHole (wrapping to 0 after the last).
  void placeBulletHole(const glm::vec3& point, const glm::vec3& normal);

  // The generated bullet hole: an inactive object with a Decal.
  static const ql::Template& defaultBulletHole();
};
