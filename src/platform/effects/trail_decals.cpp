// The trail renderer (points laid behind a moving object and faded by age), decals lying on
// surfaces, their pool reused oldest first, and the generated bullet-hole picture.
#include <algorithm>
#include <cmath>

#include <glm/gtx/quaternion.hpp>

#include "platform/effects.h"
#include "platform/effects/registry.h"
#include "platform/web.h"

namespace ql {

namespace {
// Keeps a moving object's recent positions as a fading ribbon, lays flat decals on surfaces, and
// paints one soot-ringed hole picture in memory. Trails and decals join a per-type live list when
// enabled and leave it when disabled, and a trail's stored points become drawable pieces through
// segment(). The pool creates its decals once, on whichever of start(), decals() or place() comes
// first, then hands them out in a ring.
Color lerp(const Color& a, const Color& b, float f) {
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Trail

void TrailRenderer::lateUpdate() {
  const float now = static_cast<float>(engine().time().time);
  // Points are appended in birth order, so the expired ones form a prefix; the first live point
  // ends the range to erase.
  const auto expired =
      std::find_if(points_.begin(), points_.end(), [&](const Point& p) { return now - p.born < time; });
  points_.erase(points_.begin(), expired);
  if (emitting) {
    const glm::vec3 here = transform().position();
    if (points_.empty() || glm::distance(points_.back().position, here) >= minVertexDistance) {
      if (points_.size() >= kMaxPoints) points_.erase(points_.begin());
      // Reserving the full cap once means later appends never reallocate.
      if (points_.capacity() < kMaxPoints) points_.reserve(kMaxPoints);
      points_.push_back({here, now});
    }
  }
  // The trail outlives its emitter: after detach() the remaining points age out, and only then is
  // the object destroyed.
  if (autodestruct && !emitting && points_.empty()) engine().destroy(gameObject());
}

void TrailRenderer::detach() {
  // Unparenting keeps the world pose, so the trail doesn't jump when its carrier goes.
  transform().setParent(nullptr, true);
  emitting = false;
}

// Needs i + 1 < points_.size(), so n points give n - 1 segments.
ParticleSprite TrailRenderer::segment(std::size_t i) const {
  const Point& a = points_[i];
  const Point& b = points_[i + 1];
  const float now = static_cast<float>(engine().time().time);
  // 0 at the newest point, 1 where a point is about to fade out.
  const float age = time > 0 ? std::clamp((now - (a.born + b.born) * 0.5f) / time, 0.0f, 1.0f) : 1.0f;
  ParticleSprite s;
  s.position = (a.position + b.position) * 0.5f;
  // Half the span: position plus or minus axis gives the two end points.
  s.axis = (b.position - a.position) * 0.5f;
  s.size = startWidth + (endWidth - startWidth) * age;
  s.color = lerp(startColor, endColor, age);
  s.look = ParticleLook::Ribbon;
  s.additive = additive;
  return s;
}

using TrailRegistry = detail::EffectRegistry<TrailRenderer>;
void TrailRenderer::onEnable() { TrailRegistry::add(this); }
void TrailRenderer::onDisable() { TrailRegistry::remove(this); }
// Repeating the removal is harmless, since a component whose slot is already kNone is skipped.
void TrailRenderer::onDestroy() { onDisable(); }
const std::vector<TrailRenderer*>& TrailRenderer::all() { return TrailRegistry::list(); }

// ---------------------------------------------------------------------------------------------
// Decals

void Decal::place(const glm::vec3& point, const glm::vec3& normal, float spin) {
  const float len = glm::length(normal);
  // A near-zero normal can't be normalized, so the decal falls back to facing up.
  const glm::vec3 n = len > 1e-6f ? normal / len : glm::vec3(0, 1, 0);
  // The rotation that takes -forward onto the normal; opposite vectors need a chosen axis.
  glm::quat q;
  if (glm::dot(n, glm::vec3(0, 0, -1)) < -0.9999f) {
    q = glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0));
  } else {
    q = glm::rotation(glm::vec3(0, 0, -1), n);
  }
  transform().setPosition(point);
  // The spin is applied first, about local Z, the axis q then lays along the normal, so it turns
  // the decal within the surface plane.
  transform().setRotation(q * glm::angleAxis(glm::radians(spin), glm::vec3(0, 0, 1)));
}

using DecalRegistry = detail::EffectRegistry<Decal>;
void Decal::onEnable() { DecalRegistry::add(this); }
void Decal::onDisable() { DecalRegistry::remove(this); }
void Decal::onDestroy() { onDisable(); }
const std::vector<Decal*>& Decal::all() { return DecalRegistry::list(); }

const TexturePtr& Decal::bulletHoleTexture() {
  static TexturePtr tex = [] {
    constexpr int kSize = 64;
    Image img;
    img.width = kSize;
    img.height = kSize;
    img.rgba.assign(static_cast<std::size_t>(kSize * kSize * 4), 0);
    // The fixed seed makes the picture the same on every run; it must be nonzero, as xorshift
    // would stay at zero. Adding or reordering noise() calls changes the picture.
    std::uint32_t h = 0x2545F491u;
    auto noise = [&h]() {
      h ^= h << 13;
      h ^= h >> 17;
      h ^= h << 5;
      return static_cast<float>(h & 0xffff) / 65535.0f;
    };
    // A few cracks: angles where the torn rim reaches further out.
    float crack[7];
    for (float& c : crack) c = noise() * 6.2831853f;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // Samples pixel centres in -1..1: x = 0 gives about -0.984 and x = 63 gives 0.984.
        const float dx = (static_cast<float>(x) + 0.5f) / kSize * 2 - 1;
        const float dy = (static_cast<float>(y) + 0.5f) / kSize * 2 - 1;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float a = std::atan2(dy, dx);
        float reach = 0;
        for (float c : crack) {
          // Wraps the difference across the full turn: a = -0.05 and c = 6.2 are about 0.033
          // apart, not 6.25, giving a reach near 0.7.
          float d = std::fabs(std::remainder(a - c, 6.2831853f));
          reach = std::max(reach, std::max(0.0f, 1 - d * 9));
        }
        const float grit = noise();
        float v = 0, alpha = 0;  // brightness and cover
        const float hole = 0.22f + 0.03f * grit;
        if (r < hole) {
          v = 0.02f;  // the hole: nearly black
          alpha = 1;
        } else if (r < 0.38f + reach * 0.25f) {
          // Torn rim: broken material, lighter and grainy, with dark cracks.
          v = 0.42f + 0.25f * grit - reach * 0.25f;
          alpha = 0.95f;
        } else {
          // Soot fading out to the edge.
          const float f = std::clamp((1.0f - r) / 0.62f, 0.0f, 1.0f);
          // The fade f is 1 at radius 0.38 and 0 from radius 1 outwards, so the corners are fully
          // transparent; at 0.69 it is 0.5, and squaring leaves a quarter of the cover.
          v = 0.08f + 0.05f * grit;
          alpha = f * f * (0.55f + 0.2f * grit);
        }
        std::uint8_t* px = &img.rgba[static_cast<std::size_t>((y * kSize + x) * 4)];
        const auto byte = [](float f) { return static_cast<std::uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
        px[0] = byte(v * 1.02f);
        px[1] = byte(v);
        px[2] = byte(v * 0.95f);
        px[3] = byte(alpha);
      }
    }
    auto t = Texture::fromImage(std::move(img));
    t->name = "bullet_hole";
    return t;
  }();
  return tex;
}

// ---------------------------------------------------------------------------------------------
// Pool

void DecalPool::start() { build(); }

const std::vector<Decal*>& DecalPool::decals() {
  build();
  return decals_;
}

void DecalPool::build() {
  if (built_) return;
  // The settings are read only in this one pass; changing capacity, size or texture afterwards
  // doesn't affect decals already made.
  built_ = true;
  for (int i = 0; i < capacity; ++i) {
    GameObject& o = gameObject().createChild("Bullet Hole " + std::to_string(i));
    Decal& d = o.addComponent<Decal>();
    d.size = size;
    d.texture = texture;
    o.setActive(false);
    decals_.push_back(&d);
  }
}

Decal& DecalPool::place(const glm::vec3& point, const glm::vec3& normal) {
  build();
  // A capacity of zero or less builds nothing, and both the index and the modulo below need at
  // least one decal.
  if (decals_.empty()) throw std::logic_error("DecalPool::place on a pool of no decals");
  Decal& d = *decals_[static_cast<std::size_t>(next_)];
  // Turned by the golden angle each time, so neighbouring holes do not look stamped.
  d.place(point, normal, static_cast<float>(next_) * 137.5f);
  d.gameObject().setActive(true);
  // With three decals the slots run 0, 1, 2, 0, so the fourth call moves the oldest. The spin
  // follows the slot, not the call count: slot 2 gets 275 degrees every time.
  next_ = (next_ + 1) % static_cast<int>(decals_.size());
  return d;
}

}  // namespace ql
