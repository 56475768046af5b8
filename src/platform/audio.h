// Audio: clips (generated tones or WAV files), the AudioSource component (play, stop, loop,
// volume, mute, one-shots), the listener's global volume, pause and mute, and the audio system
// that mixes over SDL2 audio or, headless or without a device, a null backend that keeps time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace ql {

// Mono float samples at kAudioRate.
inline constexpr int kAudioRate = 44100;

class AudioClip {
 public:
  enum class Wave { Sine, Square, Triangle, Saw, Noise };
  std::string name;
  std::vector<float> samples;  // -1..1, mono, kAudioRate
  double length() const { return static_cast<double>(samples.size()) / kAudioRate; }

  // A tone with short fade-in/out (no clicks); sweepTo != 0 glides the frequency.
  static std::shared_ptr<AudioClip> tone(std::string name, float frequency, double seconds, float volume = 0.5f,
                                         Wave wave = Wave::Sine, float sweepTo = 0.0f);
  // Reads a PCM WAV file (8/16-bit integer or 32-bit float, any rate, mono or stereo; mixed to
  // mono and resampled). nullptr and *error on failure.
  static std::shared_ptr<AudioClip> fromWav(const std::string& path, std::string* error = nullptr);
  static std::shared_ptr<AudioClip> fromWavBytes(const std::string& bytes, std::string name,
                                                 std::string* error = nullptr);
  // A clip of the game's assets: assets/audio/NAME.wav when present, else a generated
  // stand-in for the known names ("click", "shot", "reload", "aim", "jump", "hit", "death",
  // "coin", "music_menu", "music_game", "step"), else a short beep with a warning. Cached.
  static std::shared_ptr<AudioClip> load(const std::string& name);
};
using AudioClipPtr = std::shared_ptr<AudioClip>;

class AudioSource : public Behaviour {
 public:
  AudioClipPtr clip;
  float volume = 1.0f;
  float pitch = 1.0f;  // playback speed
  bool loop = false;
  bool mute = false;
  bool playOnAwake = false;

  void play();   // restarts clip from the beginning
  void stop();   // stops clip (one-shots go on, as they are fire-and-forget)
  void pause();
  void unPause();
  bool isPlaying() const;
  void playOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.0f);
  // Seconds into clip.
  double time() const;

  void awake() override;  // plays when playOnAwake
  // Carries volume and mute changes over to the playing clip (set after play(), they take
  // effect in the same frame).
  void lateUpdate() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  float effectiveVolume() const { return mute ? 0.0f : volume; }
  std::uint64_t voice_ = 0;
  float appliedVolume_ = 0;  // what the voice was last given
};

// Process-wide listener settings.
class AudioListener {
 public:
  static float volume();
  static void setVolume(float v);  // 0..1
  static bool pause();
  static void setPause(bool on);   // pauses every voice
  static bool muted();
  static void setMuted(bool on);   // global mute (a settings switch; volume is kept)
};

// The mixer. One per process; headless (open(false)) or when no device opens it is a null
// backend: voices advance with the frame's real time and end, nothing is heard.
class AudioSystem : public EngineSystem {
 public:
  explicit AudioSystem(Engine& engine);
  ~AudioSystem() override;
  static AudioSystem* current();

  // Tries an SDL audio device when wantDevice; returns whether one opened.
  bool open(bool wantDevice);
  bool hasDevice() const { return device_ != 0; }

  // Voices: returns an id (never 0).
  std::uint64_t startVoice(const AudioClipPtr& clip, float volume, float pitch, bool loop);
  void stopVoice(std::uint64_t id);
  void setVoicePaused(std::uint64_t id, bool paused);
  void setVoiceVolume(std::uint64_t id, float volume);
  bool voicePlaying(std::uint64_t id) const;
  double voiceTime(std::uint64_t id) const;
  int activeVoices() const;
  // Every clip name started so far (tests).
  std::vector<std::string> playedClips() const;

  // Fills frames of mono output (the device callback and tests).
  void mix(float* out, int frames);
  void endFrame() override;  // the null backend advances voices here

 private:
  struct Voice {
    std::uint64_t id;
    AudioClipPtr clip;
    double position;  // in samples
    float volume;
    float pitch;
    bool loop;
    bool paused;
  };
  static void callback(void* self, std::uint8_t* stream, int len);
  Engine* engine_;
  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  std::vector<std::string> played_;
  std::uint64_t nextId_ = 1;
  std::uint32_t device_ = 0;
  double lastRealTime_ = -1;
  AudioSystem* previous_ = nullptr;
};

}  // namespace ql
