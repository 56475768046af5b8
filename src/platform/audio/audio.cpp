// Audio clips (tones, WAV files), sources placed in the scene, the listener and the stereo
// mixer over SDL2 audio with a null backend that keeps time when headless or when no device opens.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/audio.h"
#include "platform/render.h"
#include "platform/web.h"

namespace ql {

namespace {
// Clips hold mono float samples at kAudioRate, or an open file from which 16-bit frames are
// fetched on demand. A source hands its clip to the current AudioSystem, which makes a voice of
// it, and the source keeps the voice's id for later changes. Voices move on in mixInto when a
// device's callback asks for sound, or in endFrame by the clock when there is no device. The
// game's calls and the callback share the voice list under mutex_, while volumes, pause and mutes
// pass through atomics. Placed voices get their left and right gains from the listener's pose,
// refreshed in render.
AudioSystem* gCurrentAudio = nullptr;
// Read by the device's callback thread.
std::atomic<float> gVolume{1.0f};
std::atomic<bool> gPause{false}, gMuted{false};
// The player's volumes and the focus mute.
std::atomic<float> gMaster{1.0f}, gMusic{1.0f}, gEffects{1.0f};
std::atomic<bool> gFocusMuted{false};
// Puts every atomic above back to its start value. A new one needs its line here too, or its value
// outlives the reset.
StaticReset gListenerReset([] {
  gVolume = 1.0f;
  gPause = false;
  gMuted = false;
  gMaster = 1.0f;
  gMusic = 1.0f;
  gEffects = 1.0f;
  gFocusMuted = false;
});

constexpr double kPi = 3.14159265358979323846;

// A function-local static is built on first use, so no start-up order matters. The pointers are
// not owned: onEnable adds them and onDisable must take them out.
std::vector<AudioListener*>& listeners() {
  static std::vector<AudioListener*> l;
  return l;
}

// Little-endian, whatever the host. Going through unsigned char keeps bytes of 0x80 and up from
// spreading their sign: 44 AC 00 00 (hex) gives 44100. The caller makes sure that at + 3 is inside
// b.
std::uint32_t readU32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}
std::uint16_t readU16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Clips

std::shared_ptr<AudioClip> AudioClip::tone(std::string name, float frequency, double seconds, float volume, Wave wave,
                                           float sweepTo) {
  auto c = std::make_shared<AudioClip>();
  c->name = std::move(name);
  // A negative length becomes an empty clip; casting a negative double to an unsigned size would
  // be undefined.
  const auto n = static_cast<std::size_t>(std::max(0.0, seconds) * kAudioRate);
  c->samples.resize(n);
  // The ramp at each end avoids a click. Short clips use a quarter of their length, so the two
  // ramps cannot meet; under four samples there is no ramp.
  const std::size_t fade = std::min<std::size_t>(n / 4, kAudioRate / 200);  // 5 ms
  double phase = 0;
  // The generator's state must not be zero, or it would stay zero. The fixed seed makes the same
  // noise on each call.
  std::uint32_t noise = 0x9E3779B9u;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(n ? n : 1);
    // A sweepTo of 0 means a steady tone. Otherwise the pitch moves in a straight line: 300 to 600
    // is at 450 halfway.
    const double f = sweepTo != 0 ? frequency + (sweepTo - frequency) * t : frequency;
    // Adding up the phase step by step keeps the wave unbroken while f changes. The wrap keeps it
    // from 0 up to 1, the range the shapes below are written for.
    phase += f / kAudioRate;
    phase -= std::floor(phase);
    double v = 0;
    switch (wave) {
      case Wave::Sine: v = std::sin(2 * kPi * phase); break;
      case Wave::Square: v = phase < 0.5 ? 1 : -1; break;
      // Phase 0 gives 1, 0.25 gives 0 and 0.5 gives -1, then it climbs again.
      case Wave::Triangle: v = 4 * std::abs(phase - 0.5) - 1; break;
      case Wave::Saw: v = 2 * phase - 1; break;
      case Wave::Noise:
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        // Maps the 32-bit state onto the range from -1 up to just under 1.
        v = static_cast<double>(noise) / 2147483648.0 - 1.0;
        break;
    }
    double env = 1;
    if (fade > 0 && i < fade) env = static_cast<double>(i) / static_cast<double>(fade);
    // The last sample has n - i = 1, so with a fade of 100 it ends at 0.01 of its level.
    if (fade > 0 && n - i <= fade) env = std::min(env, static_cast<double>(n - i) / static_cast<double>(fade));
    c->samples[i] = static_cast<float>(v * env * volume);
  }
  return c;
}

std::shared_ptr<AudioClip> AudioClip::fromWav(const std::string& path, std::string* error) {
  std::string bytes;
  if (!readFile(path, bytes, error)) return nullptr;
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is kept.
  // "sounds/hit.wav" ends up as "hit".
  std::string name = path.substr(path.find_last_of('/') + 1);
  name = name.substr(0, name.rfind('.'));
  auto clip = fromWavBytes(bytes, name, error);
  // The byte parser does not know the path, so it is put in front here. A failed readFile returned
  // earlier with its own message.
  if (!clip && error) *error = path + ": " + *error;
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::fromWavBytes(const std::string& b, std::string name, std::string* error) {
  auto fail = [&](const char* why) -> std::shared_ptr<AudioClip> {
    if (error) *error = why;
    return nullptr;
  };
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return fail("not a WAV file");
  std::uint16_t format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::size_t dataAt = 0, dataSize = 0;
  // Each chunk is a 4-byte id, a 4-byte size and its content. The walk ends at "data", or when no
  // full chunk header is left.
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t size = readU32(b, at + 4);
    const std::string id = b.substr(at, 4);
    // Offsets count from the chunk's start, so its content begins at 8. The bounds test comes
    // before the reads because readU16 and readU32 do not check.
    if (id == "fmt " && size >= 16 && at + 8 + 16 <= b.size()) {
      format = readU16(b, at + 8);
      channels = readU16(b, at + 10);
      rate = readU32(b, at + 12);
      bits = readU16(b, at + 22);
      // The extensible format keeps the real sample format in the first two bytes of its
      // sub-format id, 24 bytes into the content.
      if (format == 0xFFFE && size >= 40 && at + 8 + 26 <= b.size()) format = readU16(b, at + 8 + 24);
    } else if (id == "data") {
      dataAt = at + 8;
      // A size larger than what is left is cut to the bytes present, so a truncated file still
      // plays as far as it goes.
      dataSize = std::min<std::size_t>(size, b.size() - dataAt);
      break;
    }
    at += 8 + size + (size & 1);
  }
  // Zero can stand for "not found", as a real data chunk's content starts at byte 20 or later.
  if (!dataAt) return fail("WAV file has no data chunk");
  // Also catches a data chunk that comes before the format chunk, since the walk stops at the
  // data. Past this point the divisions by channels and rate are never by zero.
  if (channels == 0 || rate == 0) return fail("WAV file has no usable format chunk");
  const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool flt = format == 3 && bits == 32;
  if (!pcm && !flt) return fail("unsupported WAV sample format");
  const std::size_t bytesPer = bits / 8;
  // A partial frame at the end is dropped: 10 bytes of 16-bit stereo make 2 frames of 4 bytes.
  const std::size_t frames = dataSize / (bytesPer * channels);
  std::vector<float> mono(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (std::size_t ch = 0; ch < channels; ++ch) {
      const std::size_t at = dataAt + (f * channels + ch) * bytesPer;
      double v = 0;
      if (flt) {
        float x;
        const std::uint32_t u = readU32(b, at);
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&x, &u, 4);
        v = x;
      } else if (bits == 8) {
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1 and 255 gives about
        // 0.992.
        v = (static_cast<unsigned char>(b[at]) - 128) / 128.0;
      } else if (bits == 16) {
        v = static_cast<std::int16_t>(readU16(b, at)) / 32768.0;
      } else if (bits == 24) {
        std::int32_t x = static_cast<std::int32_t>(readU16(b, at) | (static_cast<unsigned char>(b[at + 2]) << 16));
        // Carries the 24-bit sign into 32 bits: 0xFFFFFF is 16777215, less 16777216 makes -1.
        if (x & 0x800000) x -= 0x1000000;
        v = x / 8388608.0;
      } else {
        v = static_cast<std::int32_t>(readU32(b, at)) / 2147483648.0;
      }
      sum += v;
    }
    // The mean, not the sum, so channels at full scale stay within range: 0.5 and 1.0 become 0.75.
    mono[f] = static_cast<float>(sum / channels);
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  if (rate == static_cast<std::uint32_t>(kAudioRate)) {
    clip->samples = std::move(mono);
  } else {
    // Linear resampling is enough for the game's short effects.
    const double ratio = static_cast<double>(rate) / kAudioRate;
    // With a rate half of kAudioRate the ratio is 0.5, and 100 frames become 200. No frames give
    // an empty clip, and the loop with its frames - 1 is not entered.
    const auto out = static_cast<std::size_t>(static_cast<double>(frames) / ratio);
    clip->samples.resize(out);
    for (std::size_t i = 0; i < out; ++i) {
      const double src = static_cast<double>(i) * ratio;
      const auto i0 = static_cast<std::size_t>(src);
      // Output 199 of that example lies at 99.5, between frame 99 and a frame 100 that does not
      // exist, so the last frame is used twice. Output 3 lies at 1.5 and is the mean of frames 1
      // and 2.
      const std::size_t i1 = std::min(i0 + 1, frames - 1);
      const double t = src - static_cast<double>(i0);
      clip->samples[i] = static_cast<float>(mono[i0] * (1 - t) + mono[i1] * t);
    }
  }
  return clip;
}

// ---------------------------------------------------------------------------------------------
// Streamed clips

struct AudioClip::Stream {
  // Voices of one clip share the file and its position, so a seek and the read after it must be
  // held together under this lock.
  std::mutex mutex;
  std::FILE* file = nullptr;
  long dataAt = 0;
  ~Stream() {
    if (file) std::fclose(file);
  }
};

std::shared_ptr<AudioClip> AudioClip::streamWav(const std::string& path, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = path + ": cannot open";
    return nullptr;
  }
  auto stream = std::make_shared<Stream>();
  // The stream owns the file from here on, so each failed return below closes it through the
  // destructor.
  stream->file = f;
  // The header: RIFF/WAVE, then chunks up to "data".
  std::string head(12, '\0');
  const auto fail = [&](const char* why) -> std::shared_ptr<AudioClip> {
    if (error) *error = path + ": " + why;
    return nullptr;
  };
  if (std::fread(head.data(), 1, 12, f) != 12 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0)
    return fail("not a WAV file");
  std::uint16_t format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0, dataSize = 0;
  for (;;) {
    std::string chunk(8, '\0');
    if (std::fread(chunk.data(), 1, 8, f) != 8) return fail("WAV file has no data chunk");
    const std::uint32_t size = readU32(chunk, 4);
    if (chunk.compare(0, 4, "data") == 0) {
      dataSize = size;
      stream->dataAt = std::ftell(f);
      break;
    }
    // The upper limit keeps a wrong size from asking for a huge buffer; a format chunk beyond it
    // is passed over like an unknown one.
    if (chunk.compare(0, 4, "fmt ") == 0 && size >= 16 && size < 4096) {
      std::string fmtChunk(size, '\0');
      if (std::fread(fmtChunk.data(), 1, size, f) != size) return fail("WAV file ends in its format chunk");
      format = readU16(fmtChunk, 0);
      channels = readU16(fmtChunk, 2);
      rate = readU32(fmtChunk, 4);
      bits = readU16(fmtChunk, 14);
      // Chunks are padded to an even length, and the pad byte is not counted in the size: after 17
      // bytes of content one more is skipped.
      if (size & 1) std::fseek(f, 1, SEEK_CUR);
    } else if (std::fseek(f, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
      return fail("WAV file has no data chunk");
    }
  }
  // read() turns 16-bit mono frames into floats and does no resampling or channel mixing, so
  // anything else cannot be streamed.
  if (format != 1 || channels != 1 || bits != 16 || rate != static_cast<std::uint32_t>(kAudioRate)) {
    // Another layout: decoded whole, as any clip.
    std::fclose(f);
    // The file is already closed; clearing the pointer keeps the destructor from closing it a
    // second time.
    stream->file = nullptr;
    return fromWav(path, error);
  }
  std::fseek(f, 0, SEEK_END);
  const long end = std::ftell(f);
  auto clip = std::make_shared<AudioClip>();
  std::string name = path.substr(path.find_last_of('/') + 1);
  clip->name = name.substr(0, name.rfind('.'));
  // Two bytes make a frame, and the smaller of the stated and the real length counts: 1000 bytes
  // stated but 901 present give 450 frames.
  clip->streamFrames =
      std::min<std::size_t>(dataSize, static_cast<std::size_t>(std::max(0L, end - stream->dataAt))) / 2;
  clip->stream = std::move(stream);
  return clip;
}

// Silence is laid down first, so frames past the end, or ones the file fails to deliver, stay 0.
// out must have room for count floats.
void AudioClip::read(std::size_t from, float* out, std::size_t count) const {
  std::fill(out, out + count, 0.0f);
  const std::size_t total = frameCount();
  if (from >= total) return;
  const std::size_t n = std::min(count, total - from);
  if (!stream) {
    std::copy(samples.begin() + static_cast<std::ptrdiff_t>(from),
              samples.begin() + static_cast<std::ptrdiff_t>(from + n), out);
    return;
  }
  std::vector<std::int16_t> raw(n);
  std::size_t got = 0;
  {
    std::lock_guard lock(stream->mutex);
    if (stream->file && std::fseek(stream->file, stream->dataAt + static_cast<long>(from * 2), SEEK_SET) == 0)
      got = std::fread(raw.data(), 2, n, stream->file);
  }
  for (std::size_t i = 0; i < got; ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(&raw[i]);
    // Built from the two bytes in file order, so the value is the same on a big-endian host.
    const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
    out[i] = static_cast<float>(v) / 32768.0f;
  }
}

// The block a streamed voice reads from: about a fifth of a second, read again when the play
// position leaves it (forward, or back to the start of a loop).
constexpr std::size_t kStreamBlock = 8192;

// frame must be below frameCount(), as the vector is indexed without a check; mixInto wraps or
// stops before it calls.
float AudioSystem::Voice::sample(std::size_t frame) {
  if (!clip->stream) return clip->samples[frame];
  if (block.empty() || frame < blockStart || frame >= blockStart + block.size()) {
    block.resize(kStreamBlock);
    // The new block starts at the wanted frame itself, and read() pads it with silence past the
    // clip's end, so the index below is inside it.
    blockStart = frame;
    clip->read(frame, block.data(), block.size());
  }
  return block[frame - blockStart];
}

// Gives a clip for any name: from the cache, a file, a built-in tone or, last, a beep. Callers
// with the same name share one clip, so a change to it reaches them all.
std::shared_ptr<AudioClip> AudioClip::load(const std::string& name) {
  static std::map<std::string, std::shared_ptr<AudioClip>> cache;
  static StaticReset reset([] { cache.clear(); });
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  std::shared_ptr<AudioClip> clip;
  // The build's asset folder: generated sounds, then any other clips put there.
  for (const std::string& path :
       {contentPath() + "/sounds/" + name + ".wav", contentPath() + "/audio/" + name + ".wav"}) {
    // The first file that loads wins, with sounds ahead of audio. One that fails is logged and the
    // next folder gets its turn.
    if (clip || !fileExists(path)) continue;
    std::string error;
    // rfind from position 0 can match nowhere but at the start, so this tests the prefix.
    const bool streamed = name.rfind("music_", 0) == 0 || name.rfind("ambient_", 0) == 0;
    clip = streamed ? streamWav(path, &error) : fromWav(path, &error);
    if (!clip) log::warning("audio clip " + name + ": " + error);
  }
  if (!clip) {
    using W = Wave;
    if (name == "click") clip = tone(name, 880, 0.05, 0.4f, W::Square);
    else if (name == "shot") clip = tone(name, 180, 0.18, 0.6f, W::Noise);
    else if (name == "reload") clip = tone(name, 300, 0.25, 0.4f, W::Square, 600);
    else if (name == "aim") clip = tone(name, 520, 0.08, 0.3f, W::Triangle);
    else if (name == "jump") clip = tone(name, 250, 0.2, 0.4f, W::Sine, 500);
    else if (name == "hit") clip = tone(name, 140, 0.12, 0.5f, W::Saw, 80);
    else if (name == "death") clip = tone(name, 400, 0.8, 0.5f, W::Saw, 60);
    else if (name == "coin") clip = tone(name, 1200, 0.15, 0.4f, W::Square, 1800);
    else if (name == "step") clip = tone(name, 90, 0.06, 0.3f, W::Noise);
    else if (name == "music_menu") clip = tone(name, 220, 4.0, 0.15f, W::Triangle, 330);
    else if (name == "music_game") clip = tone(name, 110, 4.0, 0.15f, W::Triangle, 165);
    else {
      log::warning("audio clip " + name + " not found; using a beep");
      clip = tone(name, 660, 0.1, 0.3f);
    }
  }
  cache[name] = clip;
  return clip;
}

// ---------------------------------------------------------------------------------------------
// Source

void AudioSource::play() {
  AudioSystem* a = AudioSystem::current();
  // Leaves an earlier voice running when there is no clip to replace it with.
  if (!a || !clip) return;
  // A source follows one voice at a time. Without this the old one would play on with its id lost.
  if (voice_) a->stopVoice(voice_);
  appliedVolume_ = effectiveVolume();
  voice_ = a->startVoice(clip, appliedVolume_, pitch, loop, transform().position(), spatial());
}

void AudioSource::stop() {
  if (AudioSystem* a = AudioSystem::current(); a && voice_) a->stopVoice(voice_);
  // Cleared even without a system; 0 means that the source has no voice.
  voice_ = 0;
}

void AudioSource::pause() {
  if (AudioSystem* a = AudioSystem::current(); a && voice_) a->setVoicePaused(voice_, true);
}

void AudioSource::unPause() {
  if (AudioSystem* a = AudioSystem::current(); a && voice_) a->setVoicePaused(voice_, false);
}

// False for a paused voice, and for one that has ended, since the mixer takes it off the list.
bool AudioSource::isPlaying() const {
  AudioSystem* a = AudioSystem::current();
  return a && voice_ && a->voicePlaying(voice_);
}

void AudioSource::playOneShot(const AudioClipPtr& oneShot, float volumeScale) {
  AudioSystem* a = AudioSystem::current();
  if (!a || !oneShot) return;
  // The id is dropped, so stop(), pause() and later moves of the source do not reach this sound,
  // and several can overlap.
  a->startVoice(oneShot, effectiveVolume() * volumeScale, pitch, false, transform().position(), spatial());
}

std::uint64_t AudioSource::playClipAtPoint(const AudioClipPtr& clip, const glm::vec3& position, float volume) {
  AudioSystem* a = AudioSystem::current();
  if (!a || !clip) return 0;
  return a->startVoice(clip, volume, 1.0f, false, position, SpatialSettings{});
}

double AudioSource::time() const {
  AudioSystem* a = AudioSystem::current();
  return (a && voice_) ? a->voiceTime(voice_) : 0.0;
}

void AudioSource::awake() {
  if (playOnAwake) play();
}

// Sends the position every frame for placed or panned sources, but the volume just when it differs
// from the last one sent. Pitch and loop are not sent, so a change to them waits for the next
// play().
void AudioSource::lateUpdate() {
  AudioSystem* a = AudioSystem::current();
  if (!voice_ || !a) return;
  if (spatialBlend > 0 || panStereo != 0) a->setVoicePosition(voice_, transform().position(), spatial());
  if (effectiveVolume() == appliedVolume_) return;
  a->setVoiceVolume(voice_, effectiveVolume());
  appliedVolume_ = effectiveVolume();
}

void AudioSource::onDisable() { stop(); }
void AudioSource::onDestroy() { stop(); }

// ---------------------------------------------------------------------------------------------
// Placing sounds

SpatialGains spatialGains(const glm::vec3& source, const glm::vec3& listenerPosition, const glm::quat& listenerRotation,
                          const SpatialSettings& s) {
  const float blend = std::clamp(s.spatialBlend, 0.0f, 1.0f);
  const glm::vec3 offset = source - listenerPosition;
  const float d = glm::length(offset);
  // The floor keeps the division below from being by zero, and maxD is held at or above minD
  // because std::clamp needs its limits in order.
  const float minD = std::max(s.minDistance, 1e-4f);
  const float maxD = std::max(s.maxDistance, minD);
  float attenuation = 1;
  if (s.rolloffMode == AudioRolloffMode::Logarithmic) {
    // With distances 1 and 50 a sound at 4 has a quarter of its level. From 50 on it stays at 0.02
    // and does not fade out fully.
    attenuation = minD / std::clamp(d, minD, maxD);
  } else {
    // From 1 to 11 a sound at 6 has half its level, and from 11 on none. Equal distances make a
    // hard edge instead of a division by zero.
    attenuation = maxD > minD ? std::clamp(1.0f - (d - minD) / (maxD - minD), 0.0f, 1.0f) : (d <= minD ? 1.0f : 0.0f);
  }
  // Pan from the side the sound is on: the share of its direction along the listener's right.
  const float side = d > 1e-5f ? glm::dot(offset / d, listenerRotation * glm::vec3(1, 0, 0)) : 0.0f;
  SpatialGains g;
  // Blend 0 leaves the level alone and 1 applies all of the distance: attenuation 0.25 at blend
  // 0.5 gives 0.625.
  g.gain = 1 + (attenuation - 1) * blend;
  g.pan = std::clamp(side * blend + std::clamp(s.panStereo, -1.0f, 1.0f) * (1 - blend), -1.0f, 1.0f);
  // Panning lowers the far side and leaves the near one at full gain: pan 0.5 halves the left, and
  // the centre has both at full.
  g.left = g.gain * (g.pan > 0 ? 1 - g.pan : 1.0f);
  g.right = g.gain * (g.pan < 0 ? 1 + g.pan : 1.0f);
  return g;
}

// ---------------------------------------------------------------------------------------------
// Listener

void AudioListener::onEnable() {
  if (std::find(listeners().begin(), listeners().end(), this) == listeners().end()) listeners().push_back(this);
}

void AudioListener::onDisable() { std::erase(listeners(), this); }

void AudioListener::pose(glm::vec3& position, glm::quat& rotation) {
  const Transform* t = nullptr;
  if (!listeners().empty()) {
    // The listener enabled last wins; when it is disabled, the one before it takes over. With none
    // the main camera serves, then the origin without rotation.
    t = &listeners().back()->transform();
  } else if (Engine::exists()) {
    if (Camera* cam = Camera::main()) t = &cam->transform();
  }
  position = t ? t->position() : glm::vec3(0.0f);
  rotation = t ? t->rotation() : glm::quat(1, 0, 0, 0);
}

float AudioListener::volume() { return gVolume; }
void AudioListener::setVolume(float v) { gVolume = std::clamp(v, 0.0f, 1.0f); }
bool AudioListener::pause() { return gPause; }
void AudioListener::setPause(bool on) { gPause = on; }
bool AudioListener::muted() { return gMuted; }
void AudioListener::setMuted(bool on) { gMuted = on; }

void AudioSystem::setPlayerVolumes(float master, float music, float effects) {
  gMaster = std::clamp(master, 0.0f, 1.0f);
  gMusic = std::clamp(music, 0.0f, 1.0f);
  gEffects = std::clamp(effects, 0.0f, 1.0f);
}
// Kept apart from gMuted, so lifting one mute leaves the other as it was.
void AudioSystem::setFocusMuted(bool on) { gFocusMuted = on; }
bool AudioSystem::focusMuted() { return gFocusMuted; }

// ---------------------------------------------------------------------------------------------
// Mixer

AudioSystem::AudioSystem(Engine& engine) : engine_(&engine), previous_(gCurrentAudio) {
  gCurrentAudio = this;
  engine.addSystem(this);
}

AudioSystem::~AudioSystem() {
  if (device_) {
    // Closing the device waits for a running callback, so this must come before the members that
    // mixStereo uses are gone.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  engine_->removeSystem(this);
  // A newer system may be current by now; then it stays.
  if (gCurrentAudio == this) gCurrentAudio = previous_;
}

AudioSystem* AudioSystem::current() { return gCurrentAudio; }

bool AudioSystem::open(bool wantDevice) {
  // Reports the state without touching it when a device is already open or none is wanted.
  if (device_ || !wantDevice) return device_ != 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log::engine(std::string("audio: no audio subsystem (") + SDL_GetError() + "); sound is off");
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = kAudioRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &AudioSystem::callback;
  want.userdata = this;
  // No changes to the format are allowed, so SDL converts where needed and the callback can count
  // on stereo floats at kAudioRate without looking at have.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device_) {
    log::engine(std::string("audio: no audio device (") + SDL_GetError() + "); sound is off");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // SDL opens devices paused; the callbacks start with this call.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

std::uint64_t AudioSystem::startVoice(const AudioClipPtr& clip, float volume, float pitch, bool loop) {
  std::lock_guard lock(mutex_);
  // An id is used up even for a null clip; it matches no voice, so later calls with it do nothing.
  const std::uint64_t id = nextId_++;
  if (!clip) return id;
  voices_.push_back({id, clip, 0.0, volume, pitch > 0 ? pitch : 1.0f, loop, false});
  // Chooses which player volume applies, by the clip's name; an "ambient_" clip therefore follows
  // the effects volume.
  voices_.back().music = clip->name.starts_with("music");
  played_.push_back(clip->name);
  return id;
}

std::uint64_t AudioSystem::startVoice(const AudioClipPtr& clip, float volume, float pitch, bool loop,
                                      const glm::vec3& position, const SpatialSettings& settings) {
  const std::uint64_t id = startVoice(clip, volume, pitch, loop);
  if (settings.spatialBlend > 0 || settings.panStereo != 0) {
    // The listener as it is now, so the first samples already come from the right place.
    AudioListener::pose(listenerPosition_, listenerRotation_);
    setVoicePosition(id, position, settings);
  }
  return id;
}

void AudioSystem::setVoicePosition(std::uint64_t id, const glm::vec3& position, const SpatialSettings& settings) {
  // Uses the listener as last looked up. The place and settings are stored below so render() can
  // work the gains out again when the listener moves.
  const SpatialGains g = spatialGains(position, listenerPosition_, listenerRotation_, settings);
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_) {
    if (v.id != id) continue;
    v.spatial = true;
    v.place = position;
    v.settings = settings;
    v.gains = g;
  }
}

SpatialGains AudioSystem::voiceGains(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  for (const Voice& v : voices_)
    if (v.id == id) return v.gains;
  return {0, 0, 0, 0};
}

void AudioSystem::render() {
  {
    // Finding the listener costs a look-up of the main camera: only for frames with a placed voice.
    std::lock_guard lock(mutex_);
    if (std::none_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.spatial; })) return;
  }
  // The look-up runs with the lock released, so the callback is not held up by it. Fresh gains
  // then reach voices whose source stands still, or that have none.
  AudioListener::pose(listenerPosition_, listenerRotation_);
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_)
    if (v.spatial) v.gains = spatialGains(v.place, listenerPosition_, listenerRotation_, v.settings);
}

void AudioSystem::stopVoice(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(voices_, [id](const Voice& v) { return v.id == id; });
}

void AudioSystem::setVoicePaused(std::uint64_t id, bool paused) {
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_)
    if (v.id == id) v.paused = paused;
}

void AudioSystem::setVoiceVolume(std::uint64_t id, float volume) {
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_)
    if (v.id == id) v.volume = volume;
}

bool AudioSystem::voicePlaying(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  return std::any_of(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id && !v.paused; });
}

double AudioSystem::voiceTime(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  for (const Voice& v : voices_)
    if (v.id == id) return v.position / kAudioRate;
  return 0;
}

int AudioSystem::activeVoices() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(voices_.size());
}

std::vector<std::string> AudioSystem::playedClips() const {
  std::lock_guard lock(mutex_);
  return played_;
}

// Calls out once per voice for the same i, so out must add to a buffer that the caller has
// cleared. The lock is held for the whole block, which keeps voices from vanishing in the middle.
template <class Out>
void AudioSystem::mixInto(int frames, Out&& out) {
  std::lock_guard lock(mutex_);
  // Pause freezes the positions and leaves the cleared buffer silent. A mute just sets the gain to
  // 0, so voices run on and are further along when it is lifted.
  if (gPause) return;
  const float master = gMuted || gFocusMuted ? 0.0f : gVolume.load() * gMaster.load();
  const float music = gMusic, effects = gEffects;
  for (Voice& v : voices_) {
    if (v.paused) continue;
    const auto n = static_cast<double>(v.clip->frameCount());
    if (n <= 0) {
      // An empty clip has nothing to wrap around in fmod. Unless it loops, the clean-up below then
      // removes it.
      v.position = 0;
      continue;
    }
    const float gain = v.volume * master * (v.music ? music : effects);
    const float left = v.gains.left * gain, right = v.gains.right * gain;
    for (int i = 0; i < frames; ++i) {
      if (v.position >= n) {
        if (!v.loop) break;
        // fmod keeps the overshoot, so loops hold their timing: position 100.5 in a clip of 100
        // goes on at 0.5.
        v.position = std::fmod(v.position, n);
      }
      // The fraction is cut off without blending: pitch 1.5 reads frames 0, 1, 3, 4.
      const float x = v.sample(static_cast<std::size_t>(v.position));
      out(i, x * left, x * right);
      v.position += v.pitch;
    }
  }
  std::erase_if(voices_,
                [](const Voice& v) { return !v.loop && v.position >= static_cast<double>(v.clip->frameCount()); });
}

void AudioSystem::mixStereo(float* out, int frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  mixInto(frames, [out](int i, float l, float r) {
    out[2 * i] += l;
    out[2 * i + 1] += r;
  });
  // Clamped after all voices are added: two at 0.7 make 1.4 and come out as 1.
  for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void AudioSystem::mix(float* out, int frames) {
  std::fill(out, out + frames, 0.0f);
  mixInto(frames, [out](int i, float l, float r) { out[i] += (l + r) * 0.5f; });
  for (int i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void AudioSystem::endFrame() {
  const double now = engine_->time().realtimeSinceStartup;
  // A negative last time marks the first frame, which has nothing to catch up on.
  const double dt = lastRealTime_ < 0 ? 0.0 : std::max(0.0, now - lastRealTime_);
  // Stored before the returns below, so time spent paused is not made up in one jump afterwards.
  lastRealTime_ = now;
  if (device_) return;  // the device callback advances the voices
  std::lock_guard lock(mutex_);
  if (gPause) return;
  for (Voice& v : voices_) {
    if (v.paused) continue;
    // Half a second at pitch 2 moves the voice on by kAudioRate frames.
    v.position += dt * kAudioRate * v.pitch;
    const auto n = static_cast<double>(v.clip->frameCount());
    if (v.loop && n > 0) v.position = std::fmod(v.position, n);
  }
  std::erase_if(voices_,
                [](const Voice& v) { return !v.loop && v.position >= static_cast<double>(v.clip->frameCount()); });
}

void AudioSystem::callback(void* self, std::uint8_t* stream, int len) {
  // len counts bytes, and a stereo frame of two floats takes 8: 8192 bytes are 1024 frames.
  static_cast<AudioSystem*>(self)->mixStereo(reinterpret_cast<float*>(stream),
                                             len / static_cast<int>(2 * sizeof(float)));
}

}  // namespace ql
