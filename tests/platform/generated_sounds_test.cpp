// The build's generated sound effects: each decodes with the audio layer's WAV loader, has the
// length and loudness of what it stands for, is shaped noise rather than a tone, and is what
// AudioClip::load finds by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "build_config.h"
#include "platform/audio.h"
#include "support/engine_fixture.h"

namespace ql {
namespace {

struct Sound {
  const char* name;
  double minSeconds, maxSeconds;
};

// Sign changes per second of the sample-to-sample slope over the loudest 50 ms: a tone's slope
// changes sign twice a period (a few hundred times a second for the game's stand-in beeps);
// noise, even low-passed, changes it thousands of times.
double slopeTurnsPerSecond(const AudioClip& c) {
  const std::size_t window = kAudioRate / 20;
  std::size_t loudest = 0;
  double best = -1;
  for (std::size_t at = 0; at + window <= c.samples.size(); at += window / 4) {
    double e = 0;
    for (std::size_t i = at; i < at + window; ++i) e += c.samples[i] * c.samples[i];
    if (e > best) best = e, loudest = at;
  }
  const std::size_t end = std::min(c.samples.size(), loudest + window);
  int n = 0;
  for (std::size_t i = loudest + 2; i < end; ++i)
    if ((c.samples[i] - c.samples[i - 1] < 0) != (c.samples[i - 1] - c.samples[i - 2] < 0)) ++n;
  return n / (static_cast<double>(end - loudest) / kAudioRate);
}

TEST(GeneratedSounds, DecodeAndSoundLikeWhatTheyAre) {
  const std::string dir = std::string(QUILLON_BINARY_DIR) + "/assets/sounds/";
  for (const Sound& s : {Sound{"pistol_shot", 0.2, 1.5}, Sound{"rifle_shot", 0.3, 2.0}, Sound{"shotgun_shot", 0.4, 2.5},
                         Sound{"rocket_launch", 0.8, 3.0}, Sound{"empty_click", 0.03, 0.5}, Sound{"reload", 1.0, 2.5},
                         Sound{"pickup", 0.15, 1.0}, Sound{"footstep_1", 0.05, 0.6}, Sound{"footstep_2", 0.05, 0.6},
                         Sound{"footstep_3", 0.05, 0.6}, Sound{"footstep_4", 0.05, 0.6}, Sound{"explosion", 1.5, 5.0},
                         Sound{"hit", 0.08, 0.6}, Sound{"enemy_attack", 0.3, 1.2}, Sound{"death", 0.8, 2.5}}) {
    SCOPED_TRACE(s.name);
    std::string error;
    const AudioClipPtr clip = AudioClip::fromWav(dir + s.name + ".wav", &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_GE(clip->length(), s.minSeconds);
    EXPECT_LE(clip->length(), s.maxSeconds);
    float peak = 0;
    for (float v : clip->samples) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.5f);   // loud enough to mix
    EXPECT_LT(peak, 0.95f);  // and never clipped
    // Its loudest part is shaped noise, not a beep.
    EXPECT_GT(slopeTurnsPerSecond(*clip), 3000.0);
    // It ends quietly (no click at the cut).
    EXPECT_LT(std::abs(clip->samples.back()), 0.01f);
  }
  // The footsteps differ from one another.
  const auto a = AudioClip::fromWav(dir + "footstep_1.wav"), b = AudioClip::fromWav(dir + "footstep_2.wav");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->samples, b->samples);
  // The measure tells a tone from noise: the old stand-in beeps fail it.
  EXPECT_LT(slopeTurnsPerSecond(*AudioClip::tone("beep", 440, 0.3, 0.5f, AudioClip::Wave::Square)), 3000.0);
  EXPECT_LT(slopeTurnsPerSecond(*AudioClip::tone("hit", 140, 0.12, 0.5f, AudioClip::Wave::Saw, 80)), 3000.0);
}

TEST(GeneratedSounds, LoadFindsThemByName) {
  resetAllStatics();
  ScopedCapture capture;
  const AudioClipPtr shot = AudioClip::load("rifle_shot");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->name, "rifle_shot");
  EXPECT_GT(shot->length(), 0.3);
  EXPECT_FALSE(capture->containsSubstring("not found"));
  resetAllStatics();
}

}  // namespace
}  // namespace ql
