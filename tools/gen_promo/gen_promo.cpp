// gen-promo: draws the promotion of our demo games into a folder: a 256x256 icon per game
// (PACKAGE.png), an animated 160x160 GIF for a few of them (gif/PACKAGE.gif) and a 1280x720
// full-screen picture for a few (full/PACKAGE.png), which carries the game's name, a line about
// it and a "PLAY FREE" button set in the UI's font. Everything else is computed; only the two
// font files are read.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gif.h"
#include "platform/web.h"
#include "raster.h"

namespace {

struct Rgb {
  float r, g, b;
};

struct Game {
  const char* package;
  const char* name;     // the title on its full-screen picture
  const char* tagline;  // the line under it
  Rgb top, bottom, accent;
  int motif;  // 0 rings, 1 stripes, 2 diamond, 3 sun, 4 blocks
};

const Game kGames[] = {
    {"com.quillon.demo.skyrunner",
     "Sky Runner",
     "Race the clouds, dodge the storms",
     {0.35f, 0.65f, 1.0f},
     {0.10f, 0.20f, 0.55f},
     {1.0f, 0.85f, 0.3f},
     3},
    {"com.quillon.demo.harborheist",
     "Harbor Heist",
     "Plan the raid. Crack the docks.",
     {0.15f, 0.45f, 0.55f},
     {0.05f, 0.15f, 0.25f},
     {0.95f, 0.55f, 0.2f},
     1},
    {"com.quillon.demo.neonrally",
     "Neon Rally",
     "Drift through a city of light",
     {0.55f, 0.10f, 0.65f},
     {0.10f, 0.02f, 0.20f},
     {0.2f, 1.0f, 0.8f},
     2},
    {"com.quillon.demo.frostfort",
     "Frost Fort",
     "Hold the walls through the long winter",
     {0.80f, 0.92f, 1.0f},
     {0.35f, 0.55f, 0.80f},
     {1.0f, 1.0f, 1.0f},
     4},
    {"com.quillon.demo.dunebikes",
     "Dune Bikes",
     "Jump every dune in the desert",
     {1.0f, 0.78f, 0.40f},
     {0.70f, 0.35f, 0.10f},
     {0.35f, 0.15f, 0.05f},
     1},
    {"com.quillon.demo.tinytanks",
     "Tiny Tanks",
     "Small tanks. Big battles.",
     {0.45f, 0.60f, 0.30f},
     {0.20f, 0.28f, 0.12f},
     {0.95f, 0.9f, 0.6f},
     4},
    {"com.quillon.demo.cavecrafter",
     "Cave Crafter",
     "Dig deep, build deeper",
     {0.40f, 0.35f, 0.30f},
     {0.12f, 0.10f, 0.08f},
     {1.0f, 0.6f, 0.15f},
     0},
    {"com.quillon.demo.moonmarket",
     "Moon Market",
     "Trade your way across the stars",
     {0.20f, 0.20f, 0.40f},
     {0.05f, 0.05f, 0.12f},
     {0.95f, 0.95f, 0.8f},
     3},
    {"com.quillon.demo.pixelpilot",
     "Pixel Pilot",
     "Loop, dive and dodge the flak",
     {0.95f, 0.40f, 0.40f},
     {0.45f, 0.10f, 0.20f},
     {1.0f, 1.0f, 1.0f},
     2},
    {"com.quillon.demo.boltbrawl",
     "Bolt Brawl",
     "Four robots. One arena.",
     {1.0f, 0.90f, 0.20f},
     {0.85f, 0.40f, 0.05f},
     {0.15f, 0.1f, 0.3f},
     0},
};
// The games with an animated GIF and a full-screen picture.
const int kGifGames[] = {0, 2, 5};
const int kFullGames[] = {1, 3, 8};

class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), {0, 0, 0}) {}
  int width() const { return w_; }
  int height() const { return h_; }
  void set(int x, int y, Rgb c, float a = 1.0f) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    Rgb& p = px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)];
    p = {p.r + (c.r - p.r) * a, p.g + (c.g - p.g) * a, p.b + (c.b - p.b) * a};
  }
  void gradient(Rgb top, Rgb bottom) {
    for (int y = 0; y < h_; ++y) {
      const float t = static_cast<float>(y) / static_cast<float>(std::max(1, h_ - 1));
      const Rgb c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t};
      for (int x = 0; x < w_; ++x) set(x, y, c);
    }
  }
  // Anti-aliased shape from a signed distance (negative inside), in pixels.
  template <class Sdf>
  void shape(Rgb c, Sdf sdf, float alpha = 1.0f) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const float d = sdf(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        const float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
        if (cover > 0) set(x, y, c, cover * alpha);
      }
  }
  ql::Image image(float cornerRadius = 0) const {
    ql::Image img;
    img.width = w_;
    img.height = h_;
    img.rgba.reserve(px_.size() * 4);
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        const Rgb& p = px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)];
        float a = 1.0f;
        if (cornerRadius > 0)
          a = std::clamp(0.5f - roundedBox(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, cornerRadius),
                         0.0f, 1.0f);
        auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        img.rgba.insert(img.rgba.end(), {byte(p.r), byte(p.g), byte(p.b), byte(a)});
      }
    return img;
  }

 private:
  float roundedBox(float x, float y, float r) const {
    const float hx = static_cast<float>(w_) / 2 - r, hy = static_cast<float>(h_) / 2 - r;
    const float qx = std::abs(x - static_cast<float>(w_) / 2) - hx, qy = std::abs(y - static_cast<float>(h_) / 2) - hy;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
  }
  int w_, h_;
  std::vector<Rgb> px_;
};

float circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

// The game's motif centred at (cx, cy) with size s; phase (0..1) moves it for the GIF frames.
void motif(Canvas& c, const Game& g, float cx, float cy, float s, float phase) {
  const float pi = 3.14159265f;
  switch (g.motif) {
    case 0:  // rings
      for (int i = 0; i < 3; ++i) {
        const float r =
            s * (0.2f + 0.15f * static_cast<float>(i) + 0.05f * std::sin(phase * 2 * pi + static_cast<float>(i)));
        c.shape(g.accent, [&](float x, float y) { return std::abs(circle(x, y, cx, cy, r)) - s * 0.03f; });
      }
      break;
    case 1:  // stripes sliding sideways
      for (int i = -3; i <= 3; ++i) {
        const float ox = cx + (static_cast<float>(i) + phase) * s * 0.25f;
        c.shape(
            g.accent,
            [&](float x, float y) {
              return std::max(std::abs(x - ox + (y - cy) * 0.5f) - s * 0.06f, std::abs(y - cy) - s * 0.45f);
            },
            0.85f);
      }
      break;
    case 2: {  // spinning diamond
      const float a = phase * 2 * pi;
      c.shape(g.accent, [&](float x, float y) {
        const float dx = x - cx, dy = y - cy;
        const float rx = dx * std::cos(a) - dy * std::sin(a), ry = dx * std::sin(a) + dy * std::cos(a);
        return (std::abs(rx) + std::abs(ry)) * 0.7071f - s * 0.3f;
      });
      break;
    }
    case 3:  // sun with pulsing rays
      for (int i = 0; i < 12; ++i) {
        const float a = static_cast<float>(i) / 12 * 2 * pi + phase * pi / 6;
        const float len = s * (0.42f + 0.04f * std::sin(phase * 2 * pi * 2 + static_cast<float>(i)));
        c.shape(g.accent, [&](float x, float y) {
          const float dx = x - cx, dy = y - cy;
          const float along = dx * std::cos(a) + dy * std::sin(a), across = -dx * std::sin(a) + dy * std::cos(a);
          return std::max(std::abs(across) - s * 0.025f, std::max(s * 0.3f - along, along - len));
        });
      }
      c.shape(g.accent, [&](float x, float y) { return circle(x, y, cx, cy, s * 0.24f); });
      break;
    default:  // stacked blocks, the top one bouncing
      for (int i = 0; i < 3; ++i) {
        const float by = cy + s * 0.3f - static_cast<float>(i) * s * 0.28f -
                         (i == 2 ? std::abs(std::sin(phase * 2 * pi)) * s * 0.12f : 0.0f);
        c.shape(
            g.accent,
            [&](float x, float y) {
              return std::max(std::abs(x - cx) - s * 0.22f, std::abs(y - by) - s * 0.12f) - s * 0.02f;
            },
            0.9f - 0.15f * static_cast<float>(i));
      }
  }
}

// A 4x4 ordered dither, so gradients survive the GIF's 6 levels per channel without bands.
ql::Image dithered(ql::Image img) {
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const int offset = (bayer[y % 4][x % 4] - 8) * 51 / 16;
      std::uint8_t* p =
          &img.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) *
                    4];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(p[c] + offset, 0, 255));
    }
  return img;
}

bool write(const std::filesystem::path& path, const std::string& bytes) {
  std::string error;
  if (!ql::writeFile(path.string(), bytes, &error)) {
    std::fprintf(stderr, "gen-promo: %s\n", error.c_str());
    return false;
  }
  return true;
}

bool writePng(const std::filesystem::path& path, const ql::Image& img) {
  std::string png;
  if (!ql::encodePng(img, png)) {
    std::fprintf(stderr, "gen-promo: cannot encode %s\n", path.c_str());
    return false;
  }
  return write(path, png);
}

// One line of text on the canvas (see gen::Font::draw), with a soft shadow below it.
void text(Canvas& c, const gen::Font& font, const std::string& line, float x, float y, float pixels, Rgb colour,
          Rgb shadow, float shadowAlpha) {
  const float offset = std::max(2.0f, pixels / 24);
  if (shadowAlpha > 0)
    for (int dy = 0; dy <= 1; ++dy)
      font.draw(line, x + offset, y + offset + static_cast<float>(dy), pixels, gen::Align::Center,
                [&](int px, int py, float a) { c.set(px, py, shadow, a * shadowAlpha * 0.6f); });
  font.draw(line, x, y, pixels, gen::Align::Center, [&](int px, int py, float a) { c.set(px, py, colour, a); });
}

float luminance(Rgb c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

float roundedBox(float x, float y, float cx, float cy, float hx, float hy, float r) {
  const float qx = std::abs(x - cx) - (hx - r), qy = std::abs(y - cy) - (hy - r);
  return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

// The full-screen picture: the game's name and its line at the top, its motif in the middle, and
// a "PLAY FREE" button in the lower third. The game's top colour decides whether the title is
// light on dark or dark on light, so it reads on every game's sky.
ql::Image fullScreenPicture(const Game& g, const gen::Font& regular, const gen::Font& bold) {
  Canvas full(1280, 720);
  full.gradient(g.top, g.bottom);
  for (int i = 0; i < 2; ++i)
    motif(full, g, 160.0f + static_cast<float>(i) * 960.0f, 540.0f, 150, 0.3f * static_cast<float>(i));
  motif(full, g, 640, 390, 300, 0.0f);
  const bool lightSky = luminance(g.top) > 0.55f;
  const Rgb ink = lightSky ? Rgb{g.bottom.r * 0.45f, g.bottom.g * 0.45f, g.bottom.b * 0.45f} : Rgb{1, 1, 1};
  const Rgb shade = lightSky ? Rgb{1, 1, 1} : Rgb{0.02f, 0.02f, 0.05f};
  text(full, bold, g.name, 640, 142, 104, ink, shade, lightSky ? 0.5f : 0.8f);
  text(full, regular, g.tagline, 640, 200, 36, ink, shade, lightSky ? 0.4f : 0.7f);
  // The call to action: a white pill with a play triangle and "PLAY FREE" in the game's dark
  // colour, over a soft shadow.
  constexpr float kCx = 640, kCy = 616, kHalfW = 190, kHalfH = 42;
  full.shape(
      {0, 0, 0}, [](float x, float y) { return roundedBox(x, y, kCx + 2, kCy + 6, kHalfW, kHalfH, kHalfH) - 4; },
      0.25f);
  full.shape({1, 1, 1}, [](float x, float y) { return roundedBox(x, y, kCx, kCy, kHalfW, kHalfH, kHalfH); });
  const Rgb button = {g.bottom.r * 0.8f, g.bottom.g * 0.8f, g.bottom.b * 0.8f};
  const std::string label = "PLAY FREE";
  const float labelW = bold.width(label, 40);
  const float triangleX = kCx - (labelW + 44) / 2;  // the triangle (30 wide), a gap of 14, the label
  full.shape(button, [=](float x, float y) {
    return std::max(triangleX - x, std::abs(y - kCy) - 17 * (triangleX + 30 - x) / 30);
  });
  text(full, bold, label, triangleX + 44 + labelW / 2, kCy + 15, 40, button, {0, 0, 0}, 0);
  return full.image();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen-promo OUTPUT_FOLDER FONT.ttf BOLD_FONT.ttf\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::unique_ptr<gen::Font> regular, bold;
  try {
    regular = std::make_unique<gen::Font>(argv[2]);
    bold = std::make_unique<gen::Font>(argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen-promo: %s\n", e.what());
    return 1;
  }
  bool ok = true;
  for (const Game& g : kGames) {
    Canvas icon(256, 256);
    icon.gradient(g.top, g.bottom);
    motif(icon, g, 128, 128, 200, 0.1f);
    ok = writePng(out / (std::string(g.package) + ".png"), icon.image(44)) && ok;
  }
  for (int index : kGifGames) {
    const Game& g = kGames[index];
    ql::gif::Animation a;
    a.width = a.height = 160;
    a.loopCount = 0;
    constexpr int kFrames = 12;
    for (int f = 0; f < kFrames; ++f) {
      Canvas frame(160, 160);
      frame.gradient(g.top, g.bottom);
      motif(frame, g, 80, 80, 130, static_cast<float>(f) / kFrames);
      a.frames.push_back({dithered(frame.image()), 0.09});
    }
    std::string bytes, error;
    if (!ql::gif::encode(a, bytes, &error)) {
      std::fprintf(stderr, "gen-promo: %s\n", error.c_str());
      ok = false;
      continue;
    }
    ok = write(out / "gif" / (std::string(g.package) + ".gif"), bytes) && ok;
  }
  for (int index : kFullGames) {
    const Game& g = kGames[index];
    ok = writePng(out / "full" / (std::string(g.package) + ".png"), fullScreenPicture(g, *regular, *bold)) && ok;
  }
  return ok ? 0 : 1;
}
