// The HUD's crosshair picture.
#include "content/hud_pictures.h"

namespace quillon {

const ql::Sprite& crosshairSprite() {
  // Drawn bold: at rest the HUD shows it 12 pixels wide (it grows with the weapon's recoil), where
  // a tick is still over a pixel thick and the dot two pixels across.
  static const ql::Sprite s = ql::Sprite::create(picture(64, [](float u, float v) {
    const float px = 2.0f / 64;
    const float au = std::abs(u), av = std::abs(v);
    // Distance inside a tick: along an axis from 0.42 to 0.88 out, 0.12 either side of it (its
    // rim, 0.08 wide, ends inside the picture).
    const auto tick = [](float along, float across) {
      return std::min({along - 0.42f, 0.88f - along, 0.12f - across});
    };
    const float inside = std::max({tick(au, av), tick(av, au), 0.16f - std::sqrt(u * u + v * v)});
    const float white = edge(inside, px);
    const float rim = edge(inside + 0.08f, px);  // the dark border about a tick and the dot
    const float a = std::max(white, rim * 0.55f);
    const float shade = a > 0 ? white / a : 0.0f;
    return ql::Color(shade, shade, shade, a);
  }));
  return s;
}

const ql::Sprite& hitMarkerSprite() {
  static const ql::Sprite s = ql::Sprite::create(picture(64, [](float u, float v) {
    const float px = 2.0f / 64;
    // Turned by 45 degrees, the ticks lie along the axes: 0.45 to 0.9 out, 0.1 either side.
    const float a = std::abs((u + v) * 0.70710678f), b = std::abs((u - v) * 0.70710678f);
    const auto tick = [](float along, float across) { return std::min({along - 0.45f, 0.9f - along, 0.1f - across}); };
    const float inside = std::max(tick(a, b), tick(b, a));
    const float white = edge(inside, px);
    const float rim = edge(inside + 0.07f, px);
    const float alpha = std::max(white, rim * 0.6f);
    const float shade = alpha > 0 ? white / alpha : 0.0f;
    return ql::Color(shade, shade, shade, alpha);
  }));
  return s;
}

const ql::Sprite& damageEdgeSprite() {
  static const ql::Sprite s = ql::Sprite::create(picture(128, [](float u, float v) {
    // Square-ish falloff, so the screen's long edges redden as much as the short ones.
    const float d = std::max(std::abs(u), std::abs(v));
    const float t = std::clamp((d - 0.6f) / 0.4f, 0.0f, 1.0f);
    return ql::Color(0.85f, 0.05f, 0.03f, t * t * 0.9f);
  }));
  return s;
}

const ql::Sprite& damageArrowSprite() {
  static const ql::Sprite s = ql::Sprite::create(picture(64, [](float u, float v) {
    const float px = 2.0f / 64;
    // A wedge from (0, 0.9) down to (+-0.7, -0.5), its base bowed in.
    const float side = 0.9f - v - std::abs(u) * (1.4f / 0.7f);
    const float base = v + 0.5f - std::abs(u) * 0.4f;
    const float inside = std::min(side * 0.45f, base);
    const float red = edge(inside, px);
    const float rim = edge(inside + 0.08f, px);
    const float alpha = std::max(red, rim * 0.6f);
    const float k = alpha > 0 ? red / alpha : 0.0f;
    return ql::Color(0.95f * k, 0.12f * k, 0.08f * k, alpha);
  }));
  return s;
}

}  // namespace quillon
