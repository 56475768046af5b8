// Pictures the HUD draws for itself at start: a square picture from a shading function, and the
// crosshair.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/render.h"
#include "platform/ui.h"

namespace quillon {

// A square picture of side n drawn by shade(x, y) -> colour, x and y from -1 to 1 (y up).
template <class F>
ql::TexturePtr picture(int n, F shade) {
  ql::Image img;
  img.width = img.height = n;
  img.rgba.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(n) * 2 - 1;
      const float v = 1 - (static_cast<float>(y) + 0.5f) / static_cast<float>(n) * 2;
      const ql::Color c = shade(u, v);
      std::uint8_t* p =
          &img.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x)) * 4];
      p[0] = static_cast<std::uint8_t>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
      p[1] = static_cast<std::uint8_t>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
      p[2] = static_cast<std::uint8_t>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
      p[3] = static_cast<std::uint8_t>(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255));
    }
  return ql::Texture::fromImage(std::move(img));
}

// Coverage of a soft edge at distance d from it (inside positive), over about a pixel.
inline float edge(float d, float pixel) { return std::clamp(d / pixel + 0.5f, 0.0f, 1.0f); }

// The aiming crosshair: four white ticks round a clear centre and a centre dot, each with a dark
// rim so it shows on bright ground and sky alike.
const ql::Sprite& crosshairSprite();
// The hit marker: four short white diagonal ticks with dark rims, an X round the crosshair's
// centre (tinted red for a kill).
const ql::Sprite& hitMarkerSprite();
// The hurt flash: clear in the middle, deepening to red at the edges.
const ql::Sprite& damageEdgeSprite();
// The arrow toward an attacker: a red wedge pointing up, with a dark rim.
const ql::Sprite& damageArrowSprite();

}  // namespace quillon
