// gen-pictures: makes the consent, privacy, withdraw, splash and disclaimer pictures of the
// streaming-assets folder. Usage: gen-pictures OUT_DIR FONT BOLD_FONT [PREFIX]
// Each file is written as PREFIX + its name, as the game looks it up after its "GameId".
// The consent pictures leave room for the tick box and OK that the scene draws over them, at
// the places given below in picture pixels (1280 x 720, the UI's reference size).
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "raster.h"

using gen::Align;
using gen::Font;
using gen::Raster;
using gen::Rgb;
using gen::rgb8;

namespace {

constexpr Rgb kInk = rgb8(236, 238, 244);
constexpr Rgb kSoft = rgb8(176, 184, 204);
constexpr Rgb kGold = rgb8(235, 200, 90);
constexpr Rgb kNight = rgb8(16, 22, 38);
constexpr Rgb kDeep = rgb8(6, 8, 14);

// The tick box's centre and the OK button's centre in the consent pictures (the scene puts
// them at (-430, -130) and (0, -245) from the screen's centre, y up).
constexpr float kTickX = 640 - 430, kTickY = 360 + 130;
constexpr float kOkY = 360 + 245;

// A file that cannot be written stops the generator, so the build fails instead of shipping less.
void save(bool written, const std::string& path) {
  if (!written) throw std::runtime_error("cannot write " + path);
}

struct Fonts {
  Font regular, bold;
};

// A shield with a check: the privacy emblem.
void shield(Raster& r, float cx, float cy, float size, Rgb c) {
  for (int y = 0; y < static_cast<int>(size * 1.2f); ++y) {
    const float t = static_cast<float>(y) / (size * 1.2f);
    const float half = size * 0.5f * (t < 0.55f ? 1.0f : std::sqrt(std::max(0.0f, 1.0f - (t - 0.55f) / 0.45f)));
    for (int x = static_cast<int>(-half); x <= static_cast<int>(half); ++x)
      r.blend(static_cast<int>(cx) + x, static_cast<int>(cy - size * 0.6f) + y, c, 1.0f);
  }
  const float s = size / 10.0f;
  for (int i = 0; i < 12; ++i) {
    const float t = static_cast<float>(i) / 11.0f;
    r.circle(cx - 2.6f * s + t * 1.8f * s, cy - 0.2f * s + t * 1.8f * s, 0.7f * s, kNight);
    r.circle(cx - 0.8f * s + t * 3.8f * s, cy + 1.6f * s - t * 4.0f * s, 0.7f * s, kNight);
  }
}

void consent(const Fonts& f, const std::string& path, bool ticked) {
  Raster r(1280, 720, kNight);
  r.verticalGradient(rgb8(24, 34, 60), kDeep);
  r.vignette(0.5f);
  r.box(140, 70, 1000, 590, 28, rgb8(20, 26, 44), 0.92f);
  r.frame(140, 70, 1000, 590, 28, 2, rgb8(70, 84, 120));
  shield(r, 640, 122, 52, kGold);
  r.text(f.bold, "Before you play", 640, 215, 44, kInk, Align::Center);
  float y = r.paragraph(f.regular,
                        "Quillon is free because it shows ads. To choose the ads you see and to count how the game "
                        "is played, our ad partners (AdMob, Audience Network, Unity Ads) and analytics services "
                        "(Firebase, Flurry, Facebook) may use an identifier of this device and data about your play.",
                        210, 240, 860, 22, kSoft);
  r.paragraph(f.regular, "You can change your answer at any time under Privacy in the main menu.", 210, y + 6, 860, 22,
              kSoft);
  // The consent line beside the tick box.
  r.box(kTickX - 52, kTickY - 50, 940, 100, 18, ticked ? rgb8(28, 66, 48) : rgb8(34, 40, 62));
  r.text(f.bold, "I agree to the use of my data for ads and analytics.", kTickX + 60, kTickY + 10, 28,
         ticked ? kInk : kSoft);
  if (!ticked) r.text(f.regular, "Tick the box to continue.", 640, kOkY + 8, 26, rgb8(140, 148, 170), Align::Center);
  save(r.writeJpeg(path), path);
}

void privacyPanel(const Fonts& f, const std::string& path) {
  // The main menu's privacy card (960 x 600): the title above, the policy text in the well, the
  // buttons along the bottom.
  Raster r(960, 600, rgb8(32, 38, 56));
  r.verticalGradient(rgb8(40, 50, 78), rgb8(24, 28, 42));
  r.frame(0, 0, 960, 600, 0, 3, kGold);
  r.box(40, 80, 880, 420, 16, rgb8(14, 18, 30), 0.85f);
  shield(r, 70, 45, 30, kGold);
  r.text(f.regular, "Your data, your choice", 30, 580, 15, rgb8(150, 158, 180));  // beside the buttons
  save(r.writeJpeg(path), path);
}

void withdrawPanel(const Fonts& f, const std::string& path) {
  Raster r(760, 440, rgb8(32, 38, 56));
  r.verticalGradient(rgb8(58, 36, 44), rgb8(24, 22, 34));
  r.frame(0, 0, 760, 440, 0, 3, rgb8(200, 90, 90));
  r.text(f.bold, "Withdraw consent?", 380, 80, 40, kInk, Align::Center);
  r.paragraph(f.regular,
              "The ads you see will no longer be chosen from your data. The game asks for consent again the "
              "next time it starts. Nothing else changes: your levels and coins stay.",
              70, 120, 620, 22, kSoft, 1.4f, Align::Center);
  save(r.writeJpeg(path), path);
}

void splash(const std::string& path) {
  // Behind the loading screen: dusk over a skyline, the title and bar drawn above it. The sky
  // starts in the scene's own background colour, so the picture joins the screen seamlessly.
  Raster r(1280, 720, kNight);
  r.verticalGradient(rgb8(12, 14, 20), rgb8(40, 32, 64));
  r.circle(960, 330, 64, rgb8(235, 200, 90), 0.22f);
  r.circle(960, 330, 40, rgb8(250, 220, 130), 0.5f);
  unsigned seed = 7;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 16) & 0x7FFF) / 32767.0f;
  };
  for (int layer = 0; layer < 2; ++layer) {
    const Rgb c = layer == 0 ? rgb8(28, 30, 50) : rgb8(14, 16, 26);
    for (float x = -20; x < 1300;) {
      const float w = 40 + next() * 90;
      const float h = (layer == 0 ? 140 : 80) + next() * (layer == 0 ? 180 : 140);
      r.box(x, 720 - h, w, h + 10, 0, c);
      // A few lit windows.
      for (float wy = 720 - h + 16; wy < 700; wy += 26)
        for (float wx = x + 10; wx < x + w - 14; wx += 20)
          if (next() < 0.12f) r.box(wx, wy, 8, 10, 1, rgb8(235, 200, 90), layer == 0 ? 0.35f : 0.6f);
      x += w + next() * 12;
    }
  }
  r.vignette(0.25f);
  save(r.writeJpeg(path), path);
}

void disclaimer(const Fonts& f, const std::string& path) {
  Raster r(512, 128, rgb8(40, 42, 54));
  r.box(0, 0, 512, 4, 0, kGold);
  r.box(0, 124, 512, 4, 0, kGold);
  r.text(f.bold, "THIS GAME SHOWS ADS.", 256, 42, 24, kInk, Align::Center);
  r.text(f.bold, "ALL CHARACTERS AND EVENTS", 256, 74, 24, kInk, Align::Center);
  r.text(f.bold, "ARE FICTIONAL.", 256, 106, 24, kInk, Align::Center);
  save(r.writePng(path), path);
}

// A weapon's HUD icon: its side view as light boxes on a dark plate, barrel to the right.
void weaponIcon(const std::string& kind, const std::string& path) {
  Raster r(120, 48, rgb8(28, 30, 38));
  const Rgb metal = rgb8(214, 218, 228), stock = rgb8(168, 130, 92), olive = rgb8(150, 170, 110);
  if (kind == "pistol") {
    r.box(36, 14, 50, 10, 2, metal);  // slide
    r.box(40, 22, 13, 20, 2, metal);  // grip
    r.box(56, 24, 10, 6, 2, metal);   // trigger guard
  } else if (kind == "rifle") {
    r.box(22, 18, 58, 10, 2, metal);  // receiver
    r.box(80, 20, 32, 4, 1, metal);   // barrel
    r.box(4, 18, 22, 12, 3, stock);   // stock
    r.box(46, 26, 8, 16, 2, metal);   // magazine
    r.box(34, 26, 7, 12, 2, metal);   // grip
  } else if (kind == "shotgun") {
    r.box(28, 17, 84, 6, 2, metal);  // barrel
    r.box(46, 23, 40, 6, 2, stock);  // pump
    r.box(4, 18, 28, 12, 3, stock);  // stock
    r.box(30, 24, 7, 12, 2, metal);  // grip
  } else {
    r.box(6, 16, 108, 14, 6, olive);   // tube
    r.box(44, 28, 8, 14, 2, metal);    // grip
    r.box(64, 28, 8, 10, 2, metal);    // front grip
    r.box(100, 13, 14, 20, 4, olive);  // muzzle
  }
  save(r.writePng(path), path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--weapon-icons") {
    try {
      for (const char* kind : {"pistol", "rifle", "shotgun", "rocket_launcher"})
        weaponIcon(kind, std::string(argv[2]) + "/weapon_" + kind + ".png");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gen-pictures: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: gen-pictures OUT_DIR FONT BOLD_FONT [PREFIX] | gen-pictures --weapon-icons OUT_DIR\n");
    return 2;
  }
  try {
    const std::string out = std::string(argv[1]) + "/" + (argc == 5 ? argv[4] : "");
    const Fonts fonts{Font(argv[2]), Font(argv[3])};
    consent(fonts, out + "ConsentS1.jpg", false);
    consent(fonts, out + "ConsentS2.jpg", true);
    privacyPanel(fonts, out + "PrivacyPanel.jpg");
    withdrawPanel(fonts, out + "WithDrawpanel.jpg");
    splash(out + "UserSplash.jpg");
    disclaimer(fonts, out + "Disclaimer.png");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen-pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
