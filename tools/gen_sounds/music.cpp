// The loops: notes are rendered into a buffer one bar longer than the loop and the overhang is
// folded back onto the start, so the file wraps without a click or a gap.
#include "music.h"

#include <cmath>

namespace gen {

namespace {

using Kind = Biquad::Kind;

double midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Folds everything past `seconds` back onto the start.
Buffer fold(const Buffer& b, double seconds) {
  const std::size_t n = sampleAt(seconds);
  Buffer out(n, 0.0);
  for (std::size_t i = 0; i < b.size(); ++i) out[i % n] += b[i];
  return out;
}

// A soft pad note: three detuned saws through a low-pass, slow attack and release.
void pad(Buffer& b, double at, double seconds, int note, double gain) {
  Biquad lp(Kind::LowPass, 900, 0.7);
  const double f = midi(note);
  const std::size_t start = sampleAt(at), len = sampleAt(seconds + 1.5);
  double ph[3] = {0, 0.3, 0.6};
  const double det[3] = {1.0, 1.004, 0.996};
  for (std::size_t i = 0; i < len && start + i < b.size(); ++i) {
    const double t = timeAt(i);
    double x = 0;
    for (int k = 0; k < 3; ++k) {
      ph[k] += f * det[k] / kRate;
      x += 2 * (ph[k] - std::floor(ph[k])) - 1;
    }
    const double env = std::min(1.0, t / 0.8) * (t < seconds ? 1.0 : std::exp(-(t - seconds) / 0.4));
    b[start + i] += lp.process(x / 3) * env * gain;
  }
}

// A plucked note: a decaying sine with its octave, a little bright at the start.
void pluck(Buffer& b, double at, int note, double gain, double tau = 0.35) {
  const double f = midi(note);
  const std::size_t start = sampleAt(at), len = sampleAt(tau * 6);
  for (std::size_t i = 0; i < len && start + i < b.size(); ++i) {
    const double t = timeAt(i);
    const double x = std::sin(2 * kPi * f * t) + 0.35 * std::sin(4 * kPi * f * t) * std::exp(-t / 0.05);
    b[start + i] += x * decay(t, 0.003, tau) * gain;
  }
}

void kick(Buffer& b, double at, double gain) {
  const std::size_t start = sampleAt(at), len = sampleAt(0.4);
  double phase = 0;
  for (std::size_t i = 0; i < len && start + i < b.size(); ++i) {
    const double t = timeAt(i);
    phase += 2 * kPi * (45 + 110 * std::exp(-t / 0.03)) / kRate;
    b[start + i] += std::sin(phase) * decay(t, 0.001, 0.12) * gain;
  }
}

void noiseHit(Buffer& b, std::uint64_t seed, double at, Kind kind, double freq, double tau, double gain) {
  Noise n(seed);
  Biquad f(kind, freq, 0.8);
  const std::size_t start = sampleAt(at), len = sampleAt(tau * 6);
  for (std::size_t i = 0; i < len && start + i < b.size(); ++i)
    b[start + i] += f.process(n.next()) * decay(timeAt(i), 0.001, tau) * gain;
}

// A bass note: a square-ish wave through a low-pass that opens at the attack.
void bass(Buffer& b, double at, double seconds, int note, double gain) {
  Biquad lp(Kind::LowPass, 400, 1.2);
  const double f = midi(note);
  const std::size_t start = sampleAt(at), len = sampleAt(seconds);
  double ph = 0;
  for (std::size_t i = 0; i < len && start + i < b.size(); ++i) {
    const double t = timeAt(i);
    if (i % 16 == 0) lp.set(250 + 900 * std::exp(-t / 0.05));
    ph += f / kRate;
    const double x = (ph - std::floor(ph) < 0.5 ? 1.0 : -1.0) * 0.6 + std::sin(2 * kPi * ph) * 0.4;
    const double env = std::min(1.0, t / 0.005) * std::min(1.0, (seconds - t) / 0.02);
    b[start + i] += lp.process(x) * env * gain;
  }
}

}  // namespace

Buffer menuMusic() {
  const double bar = 2.5, loop = 8 * bar;  // 96 beats a minute, four to the bar
  Buffer b = silence(loop + 4);
  // A minor: Am, F, C, G, Am, F, Dm, E
  const int roots[8] = {57, 53, 48, 55, 57, 53, 50, 52};
  const bool minorThird[8] = {true, false, false, false, true, false, true, false};
  for (int i = 0; i < 8; ++i) {
    const double at = i * bar;
    const int r = roots[i];
    for (int k : {0, minorThird[i] ? 3 : 4, 7}) pad(b, at, bar, r + k, 0.16);
    pad(b, at, bar, r - 12, 0.12);
    // An arpeggio in eighths up and down the chord, an octave up.
    const int arp[8] = {0, 7, 12, minorThird[i] ? 15 : 16, 19, minorThird[i] ? 15 : 16, 12, 7};
    for (int s = 0; s < 8; ++s) pluck(b, at + s * bar / 8, r + 12 + arp[s], 0.11, 0.3);
  }
  Buffer out = fold(reverb(b, 1.2, 0.3), loop);
  return out;
}

Buffer missionMusic() {
  const double beat = 0.5, bar = 4 * beat, loop = 8 * bar;  // 120 beats a minute
  Buffer b = silence(loop + 3);
  const int roots[8] = {45, 45, 41, 43, 45, 45, 48, 47};  // A A F G A A C B
  for (int i = 0; i < 8; ++i) {
    const double at = i * bar;
    for (int q = 0; q < 4; ++q) {
      kick(b, at + q * beat, 0.8);
      if (q % 2 == 1)
        noiseHit(b, 300 + static_cast<std::uint64_t>(i * 4 + q), at + q * beat, Kind::BandPass, 1800, 0.06, 0.5);
    }
    for (int e = 0; e < 8; ++e) {
      noiseHit(b, 500 + static_cast<std::uint64_t>(i * 8 + e), at + e * beat / 2, Kind::HighPass, 7000, 0.015,
               e % 2 ? 0.12 : 0.2);
      bass(b, at + e * beat / 2, beat / 2 - 0.02, roots[i] + (e == 6 ? 12 : 0), 0.32);
    }
    // Minor stabs on the off-beats of beats two and four.
    for (int q : {1, 3})
      for (int k : {0, 3, 7}) pluck(b, at + q * beat + beat / 2, roots[i] + 24 + k, 0.07, 0.12);
  }
  return fold(reverb(b, 0.6, 0.15), loop);
}

Buffer ambience(int place) {
  const double loop = 20.0;
  Buffer b = silence(loop + 3);
  Noise n(700 + static_cast<std::uint64_t>(place));
  // A bed of filtered noise, its brightness and level breathing slowly (periods dividing the loop).
  Biquad lo(Kind::LowPass, place == 1 ? 300 : 500, 0.7), band(Kind::BandPass, 900, 0.6);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double t = timeAt(i);
    const double sway = 0.6 + 0.4 * std::sin(2 * kPi * t / 10.0) * std::sin(2 * kPi * t / 4.0 + 1.0);
    if (i % 32 == 0) band.set(place == 2 ? 250 + 80 * sway : 600 + 500 * sway);
    const double x = n.next();
    b[i] += lo.process(x) * (place == 2 ? 0.5 : 0.3) * sway + band.process(x) * (place == 1 ? 0.06 : 0.12) * sway;
  }
  if (place == 0) {
    // Birds: quick chirps of falling and rising whistles.
    Noise r(711);
    for (int k = 0; k < 9; ++k) {
      const double at = 1.0 + k * 2.1 + r.uniform(0, 0.8);
      const double base = r.uniform(2600, 4200);
      for (int c = 0; c < 3; ++c) {
        const std::size_t s0 = sampleAt(at + c * 0.13), len = sampleAt(0.09);
        for (std::size_t i = 0; i < len && s0 + i < b.size(); ++i) {
          const double t = timeAt(i);
          b[s0 + i] +=
              std::sin(2 * kPi * (base + 900 * std::sin(kPi * t / 0.09)) * t) * std::sin(kPi * t / 0.09) * 0.05;
        }
      }
    }
  } else if (place == 1) {
    // The hall's hum and its harmonics, and a creak of the roof now and then.
    for (std::size_t i = 0; i < b.size(); ++i) {
      const double t = timeAt(i);
      b[i] += (std::sin(2 * kPi * 50 * t) * 0.05 + std::sin(2 * kPi * 100 * t) * 0.03 +
               std::sin(2 * kPi * 150 * t) * 0.012);
    }
    for (double at : {3.0, 11.5, 16.2})
      noiseHit(b, static_cast<std::uint64_t>(at * 10), at, Kind::BandPass, 420, 0.25, 0.25);
  } else {
    // A car horn far off and a passing rumble.
    const std::size_t h0 = sampleAt(7.0), hl = sampleAt(0.5);
    for (std::size_t i = 0; i < hl; ++i) {
      const double t = timeAt(i);
      b[h0 + i] += (std::sin(2 * kPi * 392 * t) + std::sin(2 * kPi * 494 * t)) * 0.025 * std::sin(kPi * t / 0.5);
    }
    Biquad rumble(Kind::LowPass, 120, 0.8);
    Noise rn(733);
    for (std::size_t i = sampleAt(12.0); i < sampleAt(17.0); ++i)
      b[i] += rumble.process(rn.next()) * 0.8 * bump(timeAt(i), 14.5, 2.5);
  }
  return fold(b, loop);
}

}  // namespace gen
