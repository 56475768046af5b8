// Audio clips, sources, the listener and the mixer (placeholder until the mixer lands).
#include "platform/audio.h"

namespace ql {
namespace {
AudioSystem* gCurrentAudio = nullptr;
float gVolume = 1.0f;
bool gPause = false, gMuted = false;
}  // namespace

std::shared_ptr<AudioClip> AudioClip::tone(std::string name, float, double seconds, float, Wave, float) {
  auto c = std::make_shared<AudioClip>();
  c->name = std::move(name);
  c->samples.assign(static_cast<std::size_t>(seconds * kAudioRate), 0.0f);
  return c;
}
std::shared_ptr<AudioClip> AudioClip::fromWav(const std::string&, std::string* error) {
  if (error) *error = "not implemented";
  return nullptr;
}
std::shared_ptr<AudioClip> AudioClip::fromWavBytes(const std::string&, std::string, std::string* error) {
  if (error) *error = "not implemented";
  return nullptr;
}
std::shared_ptr<AudioClip> AudioClip::load(const std::string& name) { return tone(name, 440, 0.1); }

void AudioSource::play() {}
void AudioSource::stop() {}
void AudioSource::pause() {}
void AudioSource::unPause() {}
bool AudioSource::isPlaying() const { return false; }
void AudioSource::playOneShot(const AudioClipPtr&, float) {}
double AudioSource::time() const { return 0; }
void AudioSource::awake() {}
void AudioSource::onDisable() {}
void AudioSource::onDestroy() {}

float AudioListener::volume() { return gVolume; }
void AudioListener::setVolume(float v) { gVolume = v; }
bool AudioListener::pause() { return gPause; }
void AudioListener::setPause(bool on) { gPause = on; }
bool AudioListener::muted() { return gMuted; }
void AudioListener::setMuted(bool on) { gMuted = on; }

AudioSystem::AudioSystem(Engine& engine) : engine_(&engine), previous_(gCurrentAudio) { gCurrentAudio = this; }
AudioSystem::~AudioSystem() {
  if (gCurrentAudio == this) gCurrentAudio = previous_;
}
AudioSystem* AudioSystem::current() { return gCurrentAudio; }
bool AudioSystem::open(bool) { return false; }
std::uint64_t AudioSystem::startVoice(const AudioClipPtr&, float, float, bool) { return nextId_++; }
void AudioSystem::stopVoice(std::uint64_t) {}
void AudioSystem::setVoicePaused(std::uint64_t, bool) {}
void AudioSystem::setVoiceVolume(std::uint64_t, float) {}
bool AudioSystem::voicePlaying(std::uint64_t) const { return false; }
double AudioSystem::voiceTime(std::uint64_t) const { return 0; }
int AudioSystem::activeVoices() const { return 0; }
std::vector<std::string> AudioSystem::playedClips() const { return played_; }
void AudioSystem::mix(float* out, int frames) {
  for (int i = 0; i < frames; ++i) out[i] = 0;
}
void AudioSystem::endFrame() {}
void AudioSystem::callback(void*, std::uint8_t*, int) {}
}  // namespace ql
