// HUDBehaviour: the weapon HUD on the player object (crosshair that grows with recoil and shows
// only while aiming, ammunition and reserve, the weapon icon) and the pool of bullet-hole decals
// the hitscan weapons place, made once when the scene starts and reused in a ring.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/runtime.h"
#include "platform/ui.h"

namespace quillon {

class PlayerBehaviour;
class WeaponBase;

class HUDBehaviour : public ql::Behaviour {
 public:
  static ql::Instance<HUDBehaviour> instance;

  ql::Ref<PlayerBehaviour> pB;         // the character on this object, found at start
  ql::Ref<ql::GameObject> weaponInfo;  // panel with the icon and the ammunition
  ql::Ref<ql::Text> weaponAmmo;
  ql::Ref<ql::UiImage> weaponIcon;
  ql::Ref<ql::UiImage> centerCross;
  ql::Ref<WeaponBase> currentWeapon;  // the weapon shown, updated on every switch
  // Hit feedback: the marker over the crosshair (may be empty) shows for hitMarkerSeconds of
  // real time on a hit, larger and red for killMarkerSeconds on a kill, with its sound.
  ql::Ref<ql::UiImage> hitMarker;
  // "E: pick up rifle" (the pick-up key's name) while a free weapon lies in reach (may be empty).
  ql::Ref<ql::Text> pickUpPrompt;
  ql::AudioClipPtr hitSound, killSound;  // may be empty
  float hitMarkerSeconds = 0.2f, killMarkerSeconds = 0.5f;
  int hitsShown = 0, killsShown = 0;
  // The player's rounds this scene, and those that hit something with health (accuracy).
  int roundsFired = 0, roundsHit = 0;
  int maxBulletHolesInScene = 100;
  int nextBulletHole = 0;
  std::vector<ql::Ref<ql::GameObject>> bulletHoles;
  // The pool's entry (a Decal on its object); empty: the generated bullet hole.
  ql::Template bulletHoleTemplate;

  void awake() override;
  void start() override;
  void update() override;

  void WeaponInfo();
  // A round of the player's hit something that has health; killed: that round ended it.
  void ShowHit(bool killed);
  // A round of the player's left the weapon (before its hits).
  void CountRound();
  void GetWeaponSprites();
  void bulletHolesCleaner() {}
  // Puts pool entry nextBulletHole at point with its back along normal, activates it and
  // advances nextBulletHole (wrapping to 0 after the last).
  void placeBulletHole(const glm::vec3& point, const glm::vec3& normal);

  // The generated bullet hole: an inactive object with a Decal.
  static const ql::Template& defaultBulletHole();

 private:
  void fadeHitMarker();
  double markerUntil_ = 0, markerShownAt_ = 0;
  bool roundHit_ = true;
};

}  // namespace quillon
