// gen-icon: the desktop menu's icon, a square PNG drawn in code (256x256 unless a size is given:
// each size is drawn, not scaled): a round dark-blue badge with a crossed sword and a gold ring,
// edges smoothed by 4x4 supersampling.
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kSamples = 4;

struct Rgba {
  float r, g, b, a;
};

// Distance from p to the segment a-b.
float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// The colour at a point of the unit square (0..1), transparent outside the badge.
Rgba shade(float x, float y) {
  const float cx = x - 0.5f, cy = y - 0.5f;
  const float r = std::sqrt(cx * cx + cy * cy);
  if (r > 0.48f) return {0, 0, 0, 0};
  if (r > 0.43f) return {0.93f, 0.74f, 0.25f, 1};  // gold ring
  // The blade: a diagonal from lower left to upper right; the guard across it.
  if (segmentDistance(x, y, 0.30f, 0.72f, 0.72f, 0.28f) < 0.035f) return {0.90f, 0.92f, 0.95f, 1};
  if (segmentDistance(x, y, 0.27f, 0.60f, 0.42f, 0.75f) < 0.03f) return {0.93f, 0.74f, 0.25f, 1};
  if (segmentDistance(x, y, 0.30f, 0.72f, 0.22f, 0.80f) < 0.03f) return {0.45f, 0.28f, 0.15f, 1};  // grip
  const float light = 0.75f + 0.25f * (1.0f - y);                                                  // lit from above
  return {0.10f * light, 0.20f * light, 0.42f * light, 1};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: gen-icon OUTPUT.png [SIZE]\n");
    return 2;
  }
  const int kSize = argc == 3 ? std::atoi(argv[2]) : 256;
  if (kSize < 16 || kSize > 1024) {
    std::fprintf(stderr, "gen-icon: size %s is not from 16 to 1024\n", argv[2]);
    return 2;
  }
  std::vector<unsigned char> pixels(static_cast<std::size_t>(kSize) * kSize * 4);
  for (int py = 0; py < kSize; ++py) {
    for (int px = 0; px < kSize; ++px) {
      Rgba sum{0, 0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const Rgba c = shade((static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) / kSamples) / kSize,
                               (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / kSamples) / kSize);
          sum.r += c.r * c.a;
          sum.g += c.g * c.a;
          sum.b += c.b * c.a;
          sum.a += c.a;
        }
      unsigned char* out = &pixels[(static_cast<std::size_t>(py) * kSize + static_cast<std::size_t>(px)) * 4];
      const float a = sum.a / (kSamples * kSamples);
      auto channel = [&](float premultiplied) {
        return static_cast<unsigned char>(sum.a > 0 ? std::lround(std::clamp(premultiplied / sum.a, 0.0f, 1.0f) * 255)
                                                    : 0);
      };
      out[0] = channel(sum.r);
      out[1] = channel(sum.g);
      out[2] = channel(sum.b);
      out[3] = static_cast<unsigned char>(std::lround(a * 255));
    }
  }
  if (!stbi_write_png(argv[1], kSize, kSize, 4, pixels.data(), kSize * 4)) {
    std::fprintf(stderr, "gen-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
