// HealthManager: the health of an enemy or any damageable object other than the player. Takes
// damage as a HitPacket, plays hit and death sounds and the blood effects under its object,
// fills a floating (or the HUD's shared) health bar and tells the other components of its
// object by message name: "StartFollow" (chase) and "OnDeath". CharacterHealthBarUI is the
// floating bar that faces the camera.
#pragma once

#include <vector>

#include "platform/audio.h"
#include "platform/effects.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace quillon {

struct HitPacket {
  int Damage = 0;
  explicit HitPacket(int dmg) : Damage(dmg) {}
};

// Kept for the scenes that name it; carries nothing.
struct HitPacketAdvance {};

class HealthManager : public ql::Behaviour {
 public:
  // ---- set in the scene
  ql::Template HealthBarPrefab;       // may be empty: the bar created above the object
  ql::Ref<ql::UiImage> HealthBar;     // the bar's fill; empty: the image tagged "EnemyHealthBar"
  float Health = 100.0f;              // maximum
  ql::AudioClipPtr HitClip, DieClip;  // may be empty

  // ---- run-time state
  float health = 100.0f;
  std::vector<ql::Ref<ql::ParticleSystem>> bloodParticlePlay;  // every system under the object

  void awake() override;
  void start() override;
  void update() override;

  // OnHit with the damage truncated toward zero.
  void ApplyDamage(float damage);
  void OnHit(HitPacket hitpack);
  // A fixed 10-point hit without particles or bar update.
  void OnHit();
  void FireBallHit(int dmg);
  bool CallDead() const { return health <= 0.0f; }

 private:
  void playAtCamera(const ql::AudioClipPtr& clip) const;
};

// The floating bar: turns every frame to face Target (the main camera when empty) and shows
// Bar's fill amount as the width of its fill quad. The bar's object needs no canvas: Bar holds
// the fill amount as a UI image does, and two quads under the object draw it in the world.
class CharacterHealthBarUI : public ql::Behaviour {
 public:
  ql::Ref<ql::GameObject> Target;  // empty: the main camera
  ql::Ref<ql::UiImage> Bar;
  ql::Ref<ql::GameObject> fill;  // scaled along X by Bar's fill amount (may be empty)
  float width = 1.0f;            // metres at a full bar

  void lateUpdate() override;
  // Its largest look on screen (width over the screen's height) and the nearest it is shown.
  static constexpr float kMaxScreenShare = 0.12f;
  static constexpr float kHideDistance = 1.2f;

  // Fills o with a bar: a dark back, a red fill quad and the CharacterHealthBarUI wired to them.
  static CharacterHealthBarUI& build(ql::GameObject& o, float width = 1.0f);
  static const ql::Template& barTemplate();

 private:
  glm::vec3 baseScale_{1.0f};
  bool baseScaleKept_ = false;
};

}  // namespace quillon
