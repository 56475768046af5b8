// Building blocks of the sound generator: noise, filters, envelopes, reverb and the WAV writer.
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gen {

// Sample-level tools that build, shape and store a sound as a vector of doubles at kRate. Noise
// feeds Biquad filters, decay and bump give the gain at a time, addAt layers the pieces, and
// reverb, saturate and finish or normalized work on the mix before writeWav rounds it to 16 bits.
// Seconds become indices by truncation, with negative times taken as 0, so 0.005 s is 220 samples.
Buffer silence(double seconds) { return Buffer(sampleAt(seconds), 0.0); }
double timeAt(std::size_t i) { return static_cast<double>(i) / kRate; }
std::size_t sampleAt(double seconds) { return static_cast<std::size_t>(std::max(0.0, seconds) * kRate); }

// A xorshift generator: a non-zero state never becomes zero, while a zero state would stay there.
// The top 53 bits over 2^52 give 0 to just under 2, hence a result from -1 up to but not including
// 1.
double Noise::next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 7;
  state_ ^= state_ << 17;
  return static_cast<double>(state_ >> 11) / 4503599627370496.0 - 1.0;
}

// Recomputes the coefficients only and leaves the sample history alone, so a sweep can call this
// mid-stream without restarting the filter. The clamp keeps the frequency between 10 Hz and 19845
// Hz, below half the sample rate.
void Biquad::set(double frequency) {
  const double f = std::clamp(frequency, 10.0, kRate * 0.45);
  const double w = 2 * kPi * f / kRate;
  const double alpha = std::sin(w) / (2 * q_);
  const double c = std::cos(w);
  double b0, b1, b2;
  switch (kind_) {
    case Kind::LowPass: b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2; break;
    case Kind::HighPass: b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2; break;
    default: b0 = alpha, b1 = 0, b2 = -alpha; break;  // band-pass, 0 dB peak
  }
  const double a0 = 1 + alpha;
  b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0, a1_ = -2 * c / a0, a2_ = (1 - alpha) / a0;
}

double Biquad::process(double x) {
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  // The older samples must shift first, or both history slots would hold the newest value.
  x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
  return y;
}

// Negative t gives 0, so a caller can delay the onset by passing t minus an offset. With attack 0
// the division is never reached.
double decay(double t, double attack, double tau) {
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / tau);
}

double bump(double t, double centre, double halfWidth) {
  const double x = (t - centre) / halfWidth;
  return std::abs(x) >= 1 ? 0.0 : 0.5 * (1 + std::cos(kPi * x));
}

// Grows dst when src runs past its end, so an initial length is only a minimum. src must not be
// dst itself.
void addAt(Buffer& dst, const Buffer& src, double at, double gain) {
  const std::size_t start = sampleAt(at);
  if (dst.size() < start + src.size()) dst.resize(start + src.size(), 0.0);
  for (std::size_t i = 0; i < src.size(); ++i) dst[start + i] += src[i] * gain;
}

Buffer reverb(const Buffer& dry, double seconds, double mix) {
  Buffer out = dry;
  out.resize(dry.size() + sampleAt(seconds), 0.0);
  // Eight damped combs of lengths prime to each other (so their echoes never line up into a
  // flutter), then four all-passes that smear the echoes into a dense tail.
  const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  Buffer wet(out.size(), 0.0);
  for (int len : combs) {
    // The gain per trip round the loop that brings an echo down to a thousandth after `seconds`:
    // for 1116 samples and 1.2 s it is about 0.864.
    const double feedback = std::pow(0.001, static_cast<double>(len) / (seconds * kRate));
    Buffer line(static_cast<std::size_t>(len), 0.0);
    double damp = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::size_t k = i % line.size();
      // The slot still holds what was written one line length ago, so it is read before being
      // overwritten.
      const double y = line[k];
      damp = y * 0.55 + damp * 0.45;  // high frequencies die sooner
      line[k] = (i < dry.size() ? dry[i] : 0.0) * 0.15 + damp * feedback;
      wet[i] += y;
    }
  }
  for (int len : {556, 441, 341, 225}) {
    Buffer line(static_cast<std::size_t>(len), 0.0);
    for (std::size_t i = 0; i < wet.size(); ++i) {
      const std::size_t k = i % line.size();
      const double buffered = line[k];
      const double y = -wet[i] + buffered;
      // Needs the input still in wet[i], which the next line replaces.
      line[k] = wet[i] + buffered * 0.5;
      wet[i] = y;
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i) out[i] += wet[i] * mix;
  return out;
}

Buffer normalized(Buffer b, double peak) {
  double top = 0;
  for (double v : b) top = std::max(top, std::abs(v));
  if (top > 0)
    for (double& v : b) v *= peak / top;
  return b;
}

void finish(Buffer& b, double peak) {
  // Trim what has died away, keep 5 ms of fade.
  std::size_t end = b.size();
  // The peak is measured before trimming because the cut-off is a thousandth of it. In a silent
  // buffer nothing falls below 0, so it keeps its length and returns before the division.
  double top = 0;
  for (double v : b) top = std::max(top, std::abs(v));
  while (end > 0 && std::abs(b[end - 1]) < top * 1e-3) --end;
  b.resize(std::min(b.size(), end + sampleAt(0.005)));
  if (top <= 0) return;
  for (double& v : b) v *= peak / top;
  const std::size_t fade = std::min(b.size(), sampleAt(0.005));
  // Runs backwards from the last sample, which becomes exactly 0.
  for (std::size_t i = 0; i < fade; ++i) b[b.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
}

void saturate(Buffer& b, double drive) {
  for (double& v : b) v = std::tanh(v * drive) / std::tanh(drive);
}

bool writeWav(const std::string& path, const Buffer& samples, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  // Bytes go out lowest first, as WAV requires, whatever the host's byte order.
  auto u32 = [f](std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [f](std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36.
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  for (double v : samples)
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767))));
  const bool ok = std::fclose(f) == 0;
  if (!ok && error) *error = "cannot write " + path;
  return ok;
}

}  // namespace gen
