// Audio: clips (generated tones or WAV files), the AudioSource component (play, stop, loop,
// volume, mute, one-shots, a position in the scene with distance attenuation and stereo pan),
// the listener (its global volume, pause and mute, and the AudioListener component or main
// camera sounds are heard from), and the audio system that mixes in stereo over SDL2 audio or,
// headless or without a device, a null backend that keeps time.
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
  std::vector<float> samples;  // -1..1, mono, kAudioRate (empty for a streamed clip)
  // A streamed clip keeps its samples in its file and hands out a block at a time.
  struct Stream;
  std::shared_ptr<Stream> stream;
  std::size_t streamFrames = 0;
  std::size_t frameCount() const { return stream ? streamFrames : samples.size(); }
  double length() const { return static_cast<double>(frameCount()) / kAudioRate; }
  // Samples from frame `from` on into out (zeros past the end), streamed or not.
  void read(std::size_t from, float* out, std::size_t count) const;

  // A tone with short fade-in/out (no clicks); sweepTo != 0 glides the frequency.
  static std::shared_ptr<AudioClip> tone(std::string name, float frequency, double seconds, float volume = 0.5f,
                                         Wave wave = Wave::Sine, float sweepTo = 0.0f);
  // Reads a PCM WAV file (8/16-bit integer or 32-bit float, any rate, mono or stereo; mixed to
  // mono and resampled). nullptr and *error on failure.
  static std::shared_ptr<AudioClip> fromWav(const std::string& path, std::string* error = nullptr);
  static std::shared_ptr<AudioClip> fromWavBytes(const std::string& bytes, std::string name,
                                                 std::string* error = nullptr);
  // A WAV file played from the disk as it goes instead of decoded whole (16-bit mono at
  // kAudioRate; another format is decoded whole). nullptr and *error on failure.
  static std::shared_ptr<AudioClip> streamWav(const std::string& path, std::string* error = nullptr);
  // A clip of the game's assets: assets/audio/NAME.wav of the sources when present (a maker's
  // replacement), else the build's generated BUILD/assets/sounds/NAME.wav, else a generated
  // stand-in for the known names ("click", "shot", "reload", "aim", "jump", "hit", "death",
  // "coin", "music_menu", "music_game", "step"), else a short beep with a warning. Cached.
  // Music and ambience ("music_*", "ambient_*") are streamed from their files.
  static std::shared_ptr<AudioClip> load(const std::string& name);
};
using AudioClipPtr = std::shared_ptr<AudioClip>;

// How a sound in the scene fades with distance d from the listener:
// Logarithmic: minDistance / d (full within minDistance), held from maxDistance on;
// Linear: from full at minDistance down to silence at maxDistance.
enum class AudioRolloffMode { Logarithmic, Linear };

struct SpatialSettings {
  float spatialBlend = 1.0f;  // 0: heard as it is (2D); 1: placed in the scene
  float minDistance = 1.0f;
  float maxDistance = 500.0f;
  AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;
  float panStereo = 0.0f;  // -1 left .. 1 right, for the 2D share
};

// What a voice is given: overall gain, pan (-1 left .. 1 right) and the two channel gains
// (balance law: the far side is turned down, the near side kept, so a centred sound is at
// full gain in both).
struct SpatialGains {
  float gain = 1, pan = 0, left = 1, right = 1;
};
SpatialGains spatialGains(const glm::vec3& source, const glm::vec3& listenerPosition, const glm::quat& listenerRotation,
                          const SpatialSettings& settings);

class AudioSource : public Behaviour {
 public:
  AudioClipPtr clip;
  float volume = 1.0f;
  float pitch = 1.0f;  // playback speed
  bool loop = false;
  bool mute = false;
  bool playOnAwake = false;
  // Where it is heard from: 2D by default (spatialBlend 0); at 1 the object's position sets
  // attenuation and pan, followed every frame while it plays.
  float spatialBlend = 0.0f;
  float minDistance = 1.0f;
  float maxDistance = 500.0f;
  AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;
  float panStereo = 0.0f;
  SpatialSettings spatial() const { return {spatialBlend, minDistance, maxDistance, rolloffMode, panStereo}; }
  // A one-shot at a point in the scene (fully 3D, default distances); returns its voice.
  static std::uint64_t playClipAtPoint(const AudioClipPtr& clip, const glm::vec3& position, float volume = 1.0f);

  void play();  // restarts clip from the beginning
  void stop();  // stops clip (one-shots go on, as they are fire-and-forget)
  void pause();
  void unPause();
  bool isPlaying() const;
  void playOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.0f);
  // Seconds into clip.
  double time() const;

  void awake() override;  // plays when playOnAwake
  // Carries volume and mute changes and the object's position over to the playing clip (set
  // after play(), they take effect in the same frame).
  void lateUpdate() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  float effectiveVolume() const { return mute ? 0.0f : volume; }
  std::uint64_t voice_ = 0;
  float appliedVolume_ = 0;  // what the voice was last given
};

// The ears of the scene: sounds are placed relative to the enabled AudioListener component's
// object, or the main camera when there is none. The static settings are process-wide.
class AudioListener : public Behaviour {
 public:
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override { onDisable(); }
  // The listener's pose: the last enabled AudioListener, else the main camera, else the origin.
  static void pose(glm::vec3& position, glm::quat& rotation);

  static float volume();
  static void setVolume(float v);  // 0..1
  static bool pause();
  static void setPause(bool on);  // pauses every voice
  static bool muted();
  static void setMuted(bool on);  // global mute (a settings switch; volume is kept)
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
  // A voice placed in the scene: its gains come from position and settings against the
  // listener, now and whenever the listener or the position moves.
  std::uint64_t startVoice(const AudioClipPtr& clip, float volume, float pitch, bool loop, const glm::vec3& position,
                           const SpatialSettings& settings);
  void setVoicePosition(std::uint64_t id, const glm::vec3& position, const SpatialSettings& settings);
  // The gains a voice plays with (zero when it is not playing).
  SpatialGains voiceGains(std::uint64_t id) const;
  void stopVoice(std::uint64_t id);
  void setVoicePaused(std::uint64_t id, bool paused);
  void setVoiceVolume(std::uint64_t id, float volume);
  bool voicePlaying(std::uint64_t id) const;
  double voiceTime(std::uint64_t id) const;
  int activeVoices() const;
  // Every clip name started so far (tests).
  std::vector<std::string> playedClips() const;

  // The player's volumes (0..1, on top of the listener's volume and mute): master for all,
  // music for every clip whose name starts with "music", effects for the rest.
  static void setPlayerVolumes(float master, float music, float effects);
  // Silence while the window is out of focus; volumes and mute are kept for its return.
  static void setFocusMuted(bool on);
  static bool focusMuted();

  // Fills frames of output: interleaved left and right (the device callback), or mono, both
  // channels' gains averaged (tests).
  void mixStereo(float* out, int frames);
  void mix(float* out, int frames);
  // Places the voices in the scene against the listener's pose of this frame.
  void render() override;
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
    SpatialGains gains{};
    bool spatial = false;
    glm::vec3 place{0.0f};  // in the scene
    bool music = false;     // the music volume applies, not the effects one
    SpatialSettings settings{};
    // A streamed clip's block of samples in memory, from frame blockStart on.
    std::vector<float> block{};
    std::size_t blockStart = 0;
    float sample(std::size_t frame);
  };
  template <class Out>
  void mixInto(int frames, Out&& out);
  static void callback(void* self, std::uint8_t* stream, int len);
  Engine* engine_;
  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  std::vector<std::string> played_;
  std::uint64_t nextId_ = 1;
  std::uint32_t device_ = 0;
  double lastRealTime_ = -1;
  glm::vec3 listenerPosition_{0.0f};
  glm::quat listenerRotation_{1, 0, 0, 0};
  AudioSystem* previous_ = nullptr;
};

}  // namespace ql
