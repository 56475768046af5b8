// ImpactEffects: what a bullet leaves in the air and where it strikes. A tracer streaks along
// each round's path from the muzzle to the hit (or out to the tracer range), and the struck
// surface decides the burst at the hit: sparks off metal, grey dust and chips off concrete and
// asphalt, red-brown dust off brick, splinters off wood, a brown puff off grass and dirt, sand
// off sandbags; a character bleeds. The surface is the struck collider's `surface` (the
// material set its block or prop wears, set by the level loader); an empty or unknown one gets
// the default puff. The looks are effect presets (assets/effects/tracer.json, impact_*.json).
//
// One object per scene ("Impact Effects", made by the first weapon that starts) holds one
// world-space emitter per preset, and every round emits into those: a long fight creates and
// destroys no objects.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/effects.h"
#include "platform/engine.h"

namespace quillon {

class ImpactEffects : public ql::Behaviour {
 public:
  // The preset of the tracer and of the default impact (an empty or unknown surface).
  static constexpr const char* kTracerPreset = "tracer";
  static constexpr const char* kDefaultImpact = "dust";
  static constexpr const char* kCharacterImpact = "blood_spray";
  // How far a tracer of a round that hit nothing flies, metres.
  static constexpr float kTracerRange = 120.0f;

  // The preset a hit on `surface` plays (a material set's name: "painted_metal", "wood", ...;
  // "flesh" for characters without health of their own); the default for any other.
  static const char* presetFor(std::string_view surface);
  // Every preset presetFor can answer, the default and the character's included.
  static std::vector<std::string> impactPresets();

  // The active scene's (made with its emitters on first use).
  static ImpactEffects& inScene();

  // A tracer from `from` to `to`.
  void tracer(const glm::vec3& from, const glm::vec3& to);
  // The burst of `preset` at point, thrown out along the surface's normal; a preset that could
  // not be read (logged once when the emitters were made) shows nothing.
  void impact(std::string_view preset, const glm::vec3& point, const glm::vec3& normal);
  // The burst for a hit on `surface`.
  void impactOn(std::string_view surface, const glm::vec3& point, const glm::vec3& normal) {
    impact(presetFor(surface), point, normal);
  }

  // The emitters of a preset (tests read their particles); empty when it is not loaded.
  std::vector<ql::ParticleSystem*> emitters(std::string_view preset) const;

  void awake() override;

 private:
  void addPreset(const std::string& name);
  std::map<std::string, std::vector<ql::Ref<ql::ParticleSystem>>, std::less<>> emitters_;
};

}  // namespace quillon
