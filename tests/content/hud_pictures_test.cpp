// The HUD's crosshair picture: four ticks round a clear centre and a dot, light with a dark rim,
// not a filled square.
#include <gtest/gtest.h>

#include "content/hud_pictures.h"

namespace {

// The picture's texel nearest (u, v), both from -1 to 1 with v up: its grey level and cover.
struct Texel {
  int grey, alpha;
};
Texel at(const ql::Texture& t, float u, float v) {
  const int x = std::clamp(static_cast<int>((u + 1) / 2 * static_cast<float>(t.width())), 0, t.width() - 1);
  const int y = std::clamp(static_cast<int>((1 - v) / 2 * static_cast<float>(t.height())), 0, t.height() - 1);
  const std::uint8_t* p =
      &t.pixels()[(static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width()) + static_cast<std::size_t>(x)) *
                  4];
  return {p[0], p[3]};
}

TEST(Crosshair, TicksRoundAClearCentreWithADotAndDarkRims) {
  const ql::Sprite& s = quillon::crosshairSprite();
  ASSERT_TRUE(s);
  const ql::Texture& t = *s.texture;
  ASSERT_EQ(t.width(), t.height());
  // the four ticks, light and solid
  for (auto [u, v] : {std::pair{0.65f, 0.0f}, {-0.65f, 0.0f}, {0.0f, 0.65f}, {0.0f, -0.65f}}) {
    EXPECT_EQ(at(t, u, v).alpha, 255) << u << ", " << v;
    EXPECT_GT(at(t, u, v).grey, 240) << u << ", " << v;
  }
  EXPECT_EQ(at(t, 0, 0).alpha, 255);  // the dot
  // clear between the dot and the ticks, in the corners and beyond the ticks' ends
  for (auto [u, v] :
       {std::pair{0.29f, 0.0f}, {0.0f, -0.29f}, {0.6f, 0.6f}, {-0.6f, -0.6f}, {0.0f, 0.98f}, {-0.98f, 0.0f}})
    EXPECT_EQ(at(t, u, v).alpha, 0) << u << ", " << v;
  // a dark, half-clear rim along a tick's side
  const Texel rim = at(t, 0.65f, 0.16f);
  EXPECT_GT(rim.alpha, 60);
  EXPECT_LT(rim.alpha, 200);
  EXPECT_LT(rim.grey, 60);
}

}  // namespace
