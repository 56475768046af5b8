// gen-sounds DIR: synthesises the game's sound effects, the music loops of the menus and the
// missions and an ambience loop per level into DIR as 16-bit mono WAV files.
// Every sound is shaped noise and resonances (filters and envelopes over noise bursts, pitched
// thumps, formant-filtered voice pulses) with a seed of its own, so the files are the same on
// every build.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "music.h"
#include "synth.h"

namespace gen {
namespace {

using Kind = Biquad::Kind;

// A pitched thump: a sine whose pitch drops from `from` to `to` Hz as it decays.
Buffer thump(double from, double to, double tau, double seconds) {
  Buffer b = silence(seconds);
  double phase = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double t = timeAt(i);
    const double f = to + (from - to) * std::exp(-t / (tau * 0.5));
    phase += 2 * kPi * f / kRate;
    b[i] = std::sin(phase) * decay(t, 0.001, tau);
  }
  return b;
}

// Noise through a filter whose frequency glides exponentially from f0 to f1 over `glide`
// seconds, under an attack-decay envelope.
Buffer filteredNoise(std::uint64_t seed, Kind kind, double f0, double f1, double glide, double q, double attack,
                     double tau, double seconds) {
  Noise n(seed);
  Biquad filter(kind, f0, q);
  Buffer b = silence(seconds);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double t = timeAt(i);
    if (i % 16 == 0) filter.set(f1 + (f0 - f1) * std::exp(-t / std::max(glide, 1e-4)));
    b[i] = filter.process(n.next()) * decay(t, attack, tau);
  }
  return b;
}

// A metallic click: a short band of noise with two ringing partials.
Buffer metalClick(std::uint64_t seed, double band, double ring1, double ring2, double tau) {
  Buffer b = filteredNoise(seed, Kind::BandPass, band, band, 1, 2.5, 0.0003, tau * 0.4, tau * 6);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double t = timeAt(i);
    b[i] += 0.25 * std::exp(-t / tau) * (std::sin(2 * kPi * ring1 * t) + 0.6 * std::sin(2 * kPi * ring2 * t));
  }
  return b;
}

// A gunshot: a broadband crack, a body of noise whose brightness falls as it decays, a low
// thump of the muzzle blast and a room tail.
struct Shot {
  std::uint64_t seed;
  double crackTau, bodyTau, brightFrom, brightTo, thumpFrom, thumpTo, thumpTau, thumpGain, room, roomMix, drive;
};
Buffer gunshot(const Shot& s) {
  Buffer b = silence(0.05);
  addAt(b, filteredNoise(s.seed, Kind::HighPass, 1500, 1500, 1, 0.7, 0.0002, s.crackTau, s.crackTau * 8), 0, 1.0);
  addAt(b,
        filteredNoise(s.seed + 1, Kind::LowPass, s.brightFrom, s.brightTo, s.bodyTau * 1.5, 0.8, 0.0005, s.bodyTau,
                      s.bodyTau * 8),
        0, 0.9);
  addAt(b, thump(s.thumpFrom, s.thumpTo, s.thumpTau, s.thumpTau * 8), 0, s.thumpGain);
  saturate(b, s.drive);
  Buffer out = reverb(b, s.room, s.roomMix);
  return out;
}

Buffer rocketLaunch() {
  // The pop of the launch tube, then the motor's whoosh: a band of noise sweeping up as the
  // rocket leaves and fading as it goes, over a rumble.
  Buffer b = gunshot({41, 0.004, 0.05, 3000, 600, 90, 45, 0.12, 1.2, 0.6, 0.25, 1.5});
  Noise n(42);
  Biquad band(Kind::BandPass, 400, 1.2), low(Kind::LowPass, 220, 0.7);
  Buffer whoosh = silence(1.6);
  for (std::size_t i = 0; i < whoosh.size(); ++i) {
    const double t = timeAt(i);
    if (i % 16 == 0) band.set(350 + 1700 * (1 - std::exp(-t / 0.35)) * (1 - 0.4 * t / 1.6));
    const double x = n.next();
    const double env = decay(t - 0.02, 0.08, 0.45);
    whoosh[i] = (band.process(x) * 1.3 + low.process(x) * 0.9) * env;
  }
  addAt(b, normalized(whoosh, 0.75), 0.0);
  return b;
}

Buffer emptyClick() {
  Buffer b = silence(0.2);
  addAt(b, metalClick(51, 3800, 2300, 4100, 0.010), 0.0, 1.0);
  addAt(b, metalClick(52, 3000, 1900, 3500, 0.008), 0.032, 0.55);  // the hammer settles
  return reverb(b, 0.15, 0.08);
}

// A rubbing slide of metal on metal (a magazine in its well, a bolt drawn back).
Buffer slide(std::uint64_t seed, double seconds, double band) {
  Noise n(seed);
  Biquad f(Kind::BandPass, band, 1.5);
  Buffer b = silence(seconds);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double t = timeAt(i);
    const double grain = 0.6 + 0.4 * std::sin(2 * kPi * 70 * t + 3 * std::sin(2 * kPi * 13 * t));
    b[i] = f.process(n.next()) * bump(t, seconds / 2, seconds / 2) * grain;
  }
  return b;
}

// A heavier clack: a magazine seated or a bolt closing.
Buffer clack(std::uint64_t seed, double weight) {
  Buffer b = metalClick(seed, 2600, 1700, 2900, 0.02 + 0.02 * weight);
  addAt(b, thump(260, 160, 0.02 + 0.02 * weight, 0.2), 0, 0.6 * weight);
  addAt(b, filteredNoise(seed + 7, Kind::LowPass, 3000, 900, 0.01, 0.7, 0.0003, 0.008, 0.06), 0, 0.8);
  return b;
}

Buffer reload() {
  Buffer b = silence(1.5);
  addAt(b, metalClick(61, 3200, 2100, 3700, 0.006), 0.05, 0.7);  // the release catch
  addAt(b, slide(62, 0.16, 1400), 0.12, 0.35);                   // the magazine out
  addAt(b, slide(63, 0.10, 1700), 0.62, 0.35);                   // the new one in ...
  addAt(b, clack(64, 0.8), 0.72, 1.0);                           // ... seated
  addAt(b, slide(65, 0.09, 2200), 1.02, 0.45);                   // the bolt drawn back ...
  addAt(b, clack(66, 1.0), 1.14, 1.0);                           // ... and let go
  return reverb(b, 0.3, 0.1);
}

Buffer pickup() {
  Buffer b = silence(0.5);
  Buffer rustle = filteredNoise(71, Kind::BandPass, 2600, 2600, 1, 0.6, 0.04, 0.06, 0.2);
  addAt(b, rustle, 0.0, 0.35);  // cloth and grip
  addAt(b, clack(72, 0.5), 0.1, 0.9);
  for (int k = 0; k < 3; ++k)  // a short rattle of the parts
    addAt(b, metalClick(73 + static_cast<std::uint64_t>(k), 3400 - 300 * k, 2500 + 200 * k, 4200, 0.006),
          0.17 + 0.025 * k, 0.45 - 0.12 * k);
  return reverb(b, 0.2, 0.08);
}

// A boot on a hard floor: the heel's thud, the grit of the sole and the toe, varied by seed.
Buffer footstep(std::uint64_t seed) {
  Noise r(seed * 31);
  Buffer b = silence(0.3);
  const double heel = r.uniform(220, 380);
  addAt(b, filteredNoise(seed, Kind::LowPass, heel * 2, heel, 0.02, 0.9, 0.002, r.uniform(0.018, 0.03), 0.15), 0, 1.0);
  addAt(b, thump(r.uniform(90, 120), r.uniform(55, 75), 0.025, 0.12), 0, 0.5);
  addAt(b,
        filteredNoise(seed + 100, Kind::BandPass, r.uniform(1500, 2600), r.uniform(1200, 2000), 0.05, 0.9, 0.006,
                      r.uniform(0.03, 0.05), 0.2),
        r.uniform(0.008, 0.02), 0.35);
  addAt(b, filteredNoise(seed + 200, Kind::LowPass, 900, 500, 0.02, 0.8, 0.002, 0.015, 0.08), r.uniform(0.05, 0.08),
        r.uniform(0.3, 0.5));
  return reverb(b, 0.2, 0.06);
}

Buffer explosion() {
  Buffer b = silence(3.0);
  addAt(b, filteredNoise(81, Kind::HighPass, 800, 800, 1, 0.7, 0.0003, 0.012, 0.1), 0, 1.0);  // the crack
  addAt(b, thump(70, 28, 0.5, 2.5), 0, 1.4);                                                  // the boom
  addAt(b, filteredNoise(82, Kind::LowPass, 2200, 140, 0.5, 0.8, 0.004, 0.7, 3.0), 0, 1.6);   // the rumble
  // Debris: sparse crackles thinning out.
  Noise r(83);
  for (double t = 0.15; t < 2.2; t += r.uniform(0.01, 0.06) * (1 + t * 2)) {
    const double loud = 0.35 * std::exp(-t / 0.9) * r.uniform(0.3, 1.0);
    addAt(b,
          filteredNoise(static_cast<std::uint64_t>(t * 1e4), Kind::BandPass, r.uniform(1500, 4500), 1500, 1, 1.5,
                        0.0002, r.uniform(0.002, 0.008), 0.05),
          t, loud);
  }
  saturate(b, 2.2);
  return reverb(b, 1.2, 0.22);
}

Buffer hit() {
  Buffer b = silence(0.3);
  addAt(b, filteredNoise(91, Kind::LowPass, 900, 350, 0.03, 0.9, 0.001, 0.03, 0.2), 0, 1.0);  // the punch
  addAt(b, thump(110, 60, 0.03, 0.2), 0, 0.45);
  addAt(b, filteredNoise(92, Kind::BandPass, 1300, 1000, 0.02, 1.0, 0.0003, 0.007, 0.06), 0, 0.6);  // the slap
  saturate(b, 1.5);
  return reverb(b, 0.15, 0.05);
}

// The shooter's confirmation of a hit: a short, bright tick that cuts through gunfire.
Buffer hitMarker() {
  Buffer b = silence(0.12);
  addAt(b, metalClick(95, 4200, 3100, 5200, 0.01), 0, 1.0);
  return b;
}

// A kill: two ticks, the second lower and longer, with a soft thump under them.
Buffer killMarker() {
  Buffer b = silence(0.3);
  addAt(b, metalClick(96, 3900, 2900, 5000, 0.012), 0, 0.9);
  addAt(b, metalClick(97, 2500, 1800, 3300, 0.03), 0.07, 1.0);
  addAt(b, thump(160, 90, 0.03, 0.12), 0.07, 0.5);
  return reverb(b, 0.12, 0.05);
}

// A voice: glottal pulses (Rosenberg's shape) with a wavering pitch through vowel formants.
Buffer voice(std::uint64_t seed, double seconds, const std::function<double(double)>& pitch,
             const std::function<double(double)>& envelope, const double (&formants)[3], double breath) {
  Noise n(seed);
  Biquad f1(Kind::BandPass, formants[0], 5), f2(Kind::BandPass, formants[1], 8), f3(Kind::BandPass, formants[2], 12);
  Biquad air(Kind::BandPass, 1800, 0.8);
  Buffer b = silence(seconds);
  double phase = 0, last = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double t = timeAt(i);
    const double jitter = 1 + 0.02 * n.next() + 0.03 * std::sin(2 * kPi * 5.5 * t);
    phase += pitch(t) * jitter / kRate;
    phase -= std::floor(phase);
    double g = 0;
    if (phase < 0.4) g = 0.5 * (1 - std::cos(kPi * phase / 0.4));
    else if (phase < 0.56) g = std::cos(kPi * (phase - 0.4) / 0.32);
    const double excitation = (g - last) * 20;  // the flow's derivative: what the mouth radiates
    last = g;
    const double x = excitation + breath * n.next();
    b[i] = (f1.process(x) + 0.6 * f2.process(x) + 0.3 * f3.process(x) + 0.3 * breath * air.process(n.next())) *
           envelope(t);
  }
  return b;
}

Buffer enemyAttack() {
  Buffer b = silence(0.7);
  const double uh[3] = {600, 1050, 2400};
  addAt(b,
        normalized(voice(
                       101, 0.45, [](double t) { return 135 - 50 * t; }, [](double t) { return decay(t, 0.03, 0.18); },
                       uh, 0.25),
                   1.0),
        0.0, 0.9);  // the grunt
  // The swing: a band of noise rising and falling with the arm's speed.
  Noise n(102);
  Biquad f(Kind::BandPass, 600, 1.8);
  Buffer swish = silence(0.45);
  for (std::size_t i = 0; i < swish.size(); ++i) {
    const double t = timeAt(i);
    const double speed = bump(t, 0.2, 0.18);
    if (i % 16 == 0) f.set(500 + 2500 * speed);
    swish[i] = f.process(n.next()) * speed;
  }
  addAt(b, swish, 0.08, 1.0);
  return reverb(b, 0.25, 0.08);
}

Buffer death() {
  Buffer b = silence(1.5);
  const double ah[3] = {750, 1200, 2600};
  addAt(b,
        normalized(
            voice(
                111, 1.0, [](double t) { return 160 - 85 * t; },
                [](double t) { return decay(t, 0.06, 0.5) * (t < 0.85 ? 1.0 : std::max(0.0, 1 - (t - 0.85) / 0.15)); },
                ah, 0.35),
            1.0),
        0.0, 1.0);  // the groan, falling away
  // The body on the floor, softer than the voice.
  Buffer fall = filteredNoise(112, Kind::LowPass, 700, 250, 0.04, 0.9, 0.002, 0.06, 0.3);
  addAt(fall, thump(90, 50, 0.08, 0.4), 0, 0.8);
  addAt(b, normalized(fall, 0.6), 0.92);
  return reverb(b, 0.3, 0.08);
}

}  // namespace
}  // namespace gen

int main(int argc, char** argv) {
  using namespace gen;
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen-sounds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "gen-sounds: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  const std::vector<std::pair<std::string, std::function<Buffer()>>> sounds = {
      {"pistol_shot",
       [] {
         return gunshot({11, 0.002, 0.035, 7000, 1400, 180, 90, 0.05, 0.6, 0.35, 0.22, 1.8});
       }},
      {"rifle_shot",
       [] {
         return gunshot({21, 0.003, 0.05, 9000, 1800, 140, 70, 0.07, 0.8, 0.6, 0.28, 2.2});
       }},
      {"shotgun_shot",
       [] {
         return gunshot({31, 0.004, 0.1, 5000, 700, 100, 45, 0.12, 1.1, 0.8, 0.3, 2.5});
       }},
      {"rocket_launch", rocketLaunch},
      {"empty_click", emptyClick},
      {"reload", reload},
      {"pickup", pickup},
      {"footstep_1", [] { return footstep(1); }},
      {"footstep_2", [] { return footstep(2); }},
      {"footstep_3", [] { return footstep(3); }},
      {"footstep_4", [] { return footstep(4); }},
      {"explosion", explosion},
      {"hit", hit},
      {"enemy_attack", enemyAttack},
      {"death", death},
      {"hit_marker", hitMarker},
      {"kill_marker", killMarker},
      {"music_menu", menuMusic},
      {"music_game", missionMusic},
      {"ambient_arena", [] { return ambience(0); }},
      {"ambient_warehouse", [] { return ambience(1); }},
      {"ambient_street", [] { return ambience(2); }},
  };
  for (const auto& [name, make] : sounds) {
    Buffer b = make();
    // Loops keep their first and last samples as they are (finish fades the end).
    const bool loop = name.rfind("music_", 0) == 0 || name.rfind("ambient_", 0) == 0;
    if (loop) b = normalized(b, name.rfind("ambient_", 0) == 0 ? 0.5 : 0.8);
    else finish(b, name.rfind("footstep", 0) == 0 ? 0.6 : 0.89);
    std::string error;
    if (!writeWav(dir + "/" + name + ".wav", b, &error)) {
      std::fprintf(stderr, "gen-sounds: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
