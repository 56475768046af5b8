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
    const auto tick = [](float along, float across) { return std::min({along - 0.42f, 0.88f - along, 0.12f - across}); };
    const float inside = std::max({tick(au, av), tick(av, au), 0.16f - std::sqrt(u * u + v * v)});
    const float white = edge(inside, px);
    const float rim = edge(inside + 0.08f, px);  // the dark border about a tick and the dot
    const float a = std::max(white, rim * 0.55f);
    const float shade = a > 0 ? white / a : 0.0f;
    return ql::Color(shade, shade, shade, a);
  }));
  return s;
}

}  // namespace quillon
