// ImpactEffects: the scene's tracer and impact emitters and the table of surfaces.
#include "gameplay/weapons/impact_effects.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/log.h"

namespace quillon {

namespace {

struct SurfaceImpact {
  std::string_view surface;
  const char* preset;
};
// The material sets of the levels and props, and what a round striking each throws up.
constexpr SurfaceImpact kSurfaces[] = {
    {"painted_metal", "impact_metal"},
    {"bare_metal", "impact_metal"},
    {"metal", "impact_metal"},
    {"concrete", "impact_concrete"},
    {"asphalt", "impact_concrete"},
    {"brick", "impact_brick"},
    {"wood", "impact_wood"},
    {"grass", "impact_dirt"},
    {"dirt", "impact_dirt"},
    {"fabric", "impact_sand"},
    {"flesh", ImpactEffects::kCharacterImpact},
};

// A rotation whose forward (+Z) is `dir`, with any up that is not along it.
glm::quat facing(const glm::vec3& dir) {
  const float len = glm::length(dir);
  if (len < 1e-6f || !std::isfinite(len)) return glm::quat(1, 0, 0, 0);
  const glm::vec3 f = dir / len;
  return ql::lookRotation(f, std::fabs(f.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0));
}

// FNV-1a of the preset's name and the layer's index: a fixed seed per emitter.
std::uint64_t seedOf(std::string_view name, std::size_t layer) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return ((h ^ layer) * 1099511628211ull) | 1u;
}

}  // namespace

const char* ImpactEffects::presetFor(std::string_view surface) {
  for (const SurfaceImpact& s : kSurfaces)
    if (s.surface == surface) return s.preset;
  return kDefaultImpact;
}

std::vector<std::string> ImpactEffects::impactPresets() {
  std::vector<std::string> out{kDefaultImpact};
  for (const SurfaceImpact& s : kSurfaces)
    if (std::find(out.begin(), out.end(), s.preset) == out.end()) out.emplace_back(s.preset);
  return out;
}

ImpactEffects& ImpactEffects::inScene() {
  if (ImpactEffects* e = ql::engine().findObjectOfType<ImpactEffects>()) return *e;
  return ql::engine().createObject("Impact Effects").addComponent<ImpactEffects>();
}

void ImpactEffects::awake() {
  addPreset(kTracerPreset);
  for (const std::string& name : impactPresets()) addPreset(name);
}

void ImpactEffects::addPreset(const std::string& name) {
  std::vector<ql::Ref<ql::ParticleSystem>>& list = emitters_[name];
  try {
    const std::vector<ql::ParticleSettings>& layers = ql::effectPreset(name);
    ql::GameObject& holder = gameObject().createChild(name);
    for (const ql::ParticleSettings& layer : layers) {
      ql::ParticleSystem& p = holder.addComponent<ql::ParticleSystem>();
      p.settings = layer;
      // Emitted into by the rounds only, each particle where its round put it.
      p.settings.playOnAwake = false;
      p.settings.looping = false;
      p.settings.space = ql::ParticleSettings::Space::World;
      // Seeded of their own, so effects never draw from the run's random source (a seeded
      // run plays the same with or without them).
      p.randomSeed = seedOf(name, list.size());
      list.emplace_back(&p);
    }
  } catch (const ql::EffectDataError& e) {
    ql::log::warning(fmt::format("impact effects: {}", e.what()));
  }
}

std::vector<ql::ParticleSystem*> ImpactEffects::emitters(std::string_view preset) const {
  std::vector<ql::ParticleSystem*> out;
  if (auto it = emitters_.find(preset); it != emitters_.end())
    for (const ql::Ref<ql::ParticleSystem>& p : it->second)
      if (p) out.push_back(p.get());
  return out;
}

void ImpactEffects::tracer(const glm::vec3& from, const glm::vec3& to) {
  if (auto it = emitters_.find(kTracerPreset); it != emitters_.end())
    for (const ql::Ref<ql::ParticleSystem>& p : it->second)
      if (p) p->emitTowards(from, to);
}

void ImpactEffects::impact(std::string_view preset, const glm::vec3& point, const glm::vec3& normal) {
  auto it = emitters_.find(preset);
  if (it == emitters_.end()) return;
  // A hair off the surface, so nothing starts inside it.
  const glm::vec3 at = point + normal * 0.02f;
  const glm::quat along = facing(normal);
  for (const ql::Ref<ql::ParticleSystem>& p : it->second)
    if (p) p->burstAt(at, along);
}

}  // namespace quillon
