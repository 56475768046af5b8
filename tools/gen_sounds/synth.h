// Building blocks of the sound generator: a seeded noise source, RBJ biquad filters, envelopes,
// a small room reverb, and a 16-bit PCM WAV writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gen {

inline constexpr int kRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<double>;

Buffer silence(double seconds);
double timeAt(std::size_t i);
std::size_t sampleAt(double seconds);

// White noise in -1..1 from its own seed, so every build writes the same files.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state_(seed * 2654435761u + 1) {}
  double next();
  double uniform(double lo, double hi) { return lo + (hi - lo) * (next() * 0.5 + 0.5); }

 private:
  std::uint64_t state_;
};

// A biquad (RBJ cookbook) whose cutoff may move every sample.
class Biquad {
 public:
  enum class Kind { LowPass, HighPass, BandPass };
  Biquad(Kind kind, double frequency, double q) : kind_(kind), q_(q) { set(frequency); }
  void set(double frequency);
  double process(double x);

 private:
  Kind kind_;
  double q_;
  double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Exponential decay with time constant tau after a linear attack.
double decay(double t, double attack, double tau);
// A smooth bump centred at centre with the given half width (0 outside).
double bump(double t, double centre, double halfWidth);

// Adds src into dst from time `at` with gain.
void addAt(Buffer& dst, const Buffer& src, double at, double gain = 1.0);
// A Schroeder reverb: the dry signal plus a room tail of the given length and mix.
Buffer reverb(const Buffer& dry, double seconds, double mix);
// The same scaled so its peak is `peak`.
Buffer normalized(Buffer b, double peak);
// Scales to peak, with a few milliseconds of fade at the end.
void finish(Buffer& b, double peak = 0.89);
// Soft saturation, for the punch of loud sounds.
void saturate(Buffer& b, double drive);

bool writeWav(const std::string& path, const Buffer& samples, std::string* error);

}  // namespace gen
