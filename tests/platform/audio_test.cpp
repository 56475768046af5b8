// Audio: the mixer (voices, volumes, listener mute and pause, ends and loops, pitch), sources
// whose mute and volume change while they play, one-shots, the null backend on the engine's
// clock, the SDL device with the dummy driver and without any, WAV reading and named clips.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/web.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace ql {
namespace {

AudioClipPtr constantClip(float value, std::size_t samples, std::string name = "const") {
  auto c = std::make_shared<AudioClip>();
  c->name = std::move(name);
  c->samples.assign(samples, value);
  return c;
}

class AudioTest : public test::EngineTest {
 protected:
  AudioTest() {
    emptyScene();
    audio_ = std::make_unique<AudioSystem>(engine());
  }
  ~AudioTest() override { audio_.reset(); }

  std::vector<float> mix(int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames), -9.0f);
    audio_->mix(out.data(), frames);
    return out;
  }

  std::unique_ptr<AudioSystem> audio_;
};

TEST_F(AudioTest, MixerSumsVoicesUnderTheListenersVolumeMuteAndPause) {
  const auto clip = constantClip(0.25f, 1000);
  audio_->startVoice(clip, 1.0f, 1.0f, false);
  audio_->startVoice(clip, 0.5f, 1.0f, false);
  EXPECT_FLOAT_EQ(mix(4)[3], 0.375f);

  AudioListener::setVolume(0.5f);
  EXPECT_FLOAT_EQ(mix(4)[0], 0.1875f);
  AudioListener::setMuted(true);
  EXPECT_FLOAT_EQ(mix(4)[0], 0.0f);
  EXPECT_EQ(AudioListener::volume(), 0.5f);  // mute keeps the volume
  AudioListener::setMuted(false);

  // Paused, nothing is heard and no voice moves on.
  AudioListener::setPause(true);
  const std::uint64_t probe = audio_->startVoice(clip, 1.0f, 1.0f, false);
  EXPECT_FLOAT_EQ(mix(100)[50], 0.0f);
  EXPECT_DOUBLE_EQ(audio_->voiceTime(probe), 0.0);
  AudioListener::setPause(false);

  // Loud voices add up to a clipped signal, never beyond full scale.
  AudioListener::setVolume(1.0f);
  for (int i = 0; i < 4; ++i) audio_->startVoice(clip, 1.0f, 1.0f, false);
  EXPECT_FLOAT_EQ(mix(1)[0], 1.0f);
  AudioListener::setVolume(7.0f);  // out of range: clamped
  EXPECT_EQ(AudioListener::volume(), 1.0f);
}

TEST_F(AudioTest, VoicesEndLoopOrRunFasterWithPitch) {
  const auto clip = constantClip(0.5f, 10);
  const struct {
    const char* what;
    float pitch;
    bool loop;
    int audibleFrames;  // of 30
    bool playingAfter;
  } cases[] = {
      {"once", 1.0f, false, 10, false},
      {"twice as fast", 2.0f, false, 5, false},
      {"looping", 1.0f, true, 30, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t id = audio_->startVoice(clip, 1.0f, c.pitch, c.loop);
    const std::vector<float> out = mix(30);
    int audible = 0;
    for (float v : out) audible += v != 0.0f;
    EXPECT_EQ(audible, c.audibleFrames);
    EXPECT_EQ(audio_->voicePlaying(id), c.playingAfter);
    audio_->stopVoice(id);
    EXPECT_EQ(audio_->activeVoices(), 0);
  }
}

TEST_F(AudioTest, SourceMuteAndVolumeChangedWhilePlayingTakeEffect) {
  GameObject& o = engine().createObject("Music");
  auto& music = o.addComponent<AudioSource>();
  music.clip = constantClip(0.5f, kAudioRate * 10, "music");
  music.loop = true;
  music.play();
  engine().runFrame();
  EXPECT_FLOAT_EQ(mix(1)[0], 0.5f);

  music.mute = true;  // as the game mutes its music while time is frozen
  engine().runFrame();
  EXPECT_FLOAT_EQ(mix(1)[0], 0.0f);
  EXPECT_TRUE(music.isPlaying());  // muted, not stopped
  music.mute = false;
  music.volume = 0.5f;
  engine().runFrame();
  EXPECT_FLOAT_EQ(mix(1)[0], 0.25f);

  // Playing again after a mute starts silent at once, without waiting for a frame.
  music.mute = true;
  music.play();
  EXPECT_FLOAT_EQ(mix(1)[0], 0.0f);
}

TEST_F(AudioTest, StopEndsTheClipButNotItsOneShots) {
  GameObject& o = engine().createObject("Gun");
  auto& source = o.addComponent<AudioSource>();
  source.clip = constantClip(0.1f, kAudioRate, "loop");
  source.loop = true;
  source.play();
  source.playOneShot(constantClip(0.2f, kAudioRate, "shot"), 0.5f);
  EXPECT_EQ(audio_->activeVoices(), 2);
  EXPECT_FLOAT_EQ(mix(1)[0], 0.1f + 0.1f);
  source.stop();
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(audio_->activeVoices(), 1);
  EXPECT_FLOAT_EQ(mix(1)[0], 0.1f);
  EXPECT_EQ(audio_->playedClips(), (std::vector<std::string>{"loop", "shot"}));

  // A source whose object goes inactive stops; a muted source's one-shots are silent.
  source.play();
  o.setActive(false);
  EXPECT_EQ(audio_->activeVoices(), 1);
  o.setActive(true);
  source.mute = true;
  source.playOneShot(constantClip(0.9f, 100, "muted"));
  EXPECT_FLOAT_EQ(mix(1)[0], 0.1f);  // only the earlier one-shot
}

TEST_F(AudioTest, NullBackendPlaysClipsOnTheEnginesClock) {
  EXPECT_FALSE(audio_->open(false));
  EXPECT_FALSE(audio_->hasDevice());
  GameObject& o = engine().createObject("Sfx");
  auto& source = o.addComponent<AudioSource>();
  source.clip = AudioClip::tone("beep", 440, 0.5);
  source.play();
  engine().runFor(0.25);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_NEAR(source.time(), 0.25, 1.5 / 60);
  engine().runFor(0.3);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(audio_->activeVoices(), 0);

  // Frozen game time does not stop sound: it runs on real time.
  source.loop = true;
  source.play();
  engine().setTimeScale(0);
  engine().runFor(0.7);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_NEAR(source.time(), 0.2, 1.5 / 60);  // wrapped once around the half-second clip
}

// Sets an environment variable for one test and restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST_F(AudioTest, OpensTheDummyDeviceAndFallsBackWithoutOne) {
  {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    EXPECT_TRUE(audio_->open(true));
    EXPECT_TRUE(audio_->hasDevice());
    const std::uint64_t id = audio_->startVoice(constantClip(0.1f, kAudioRate * 5), 1.0f, 1.0f, true);
    EXPECT_TRUE(audio_->voicePlaying(id));
    engine().runFrames(3);
    audio_->stopVoice(id);
    EXPECT_EQ(audio_->activeVoices(), 0);
  }
  audio_.reset();  // closes the device while its callback may be running

  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  audio_ = std::make_unique<AudioSystem>(engine());
  EXPECT_FALSE(audio_->open(true));
  EXPECT_TRUE(logs().containsSubstring("sound is off"));
  const std::uint64_t id = audio_->startVoice(AudioClip::tone("t", 440, 0.1), 1.0f, 1.0f, false);
  engine().runFor(0.2);
  EXPECT_FALSE(audio_->voicePlaying(id));  // the null backend kept time
}

// ---- WAV files

std::string le(std::uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return s;
}

std::string wav(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                const std::string& data, std::uint32_t declaredDataSize = 0) {
  std::string fmt = le(format, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * bits / 8, 4) +
                    le(static_cast<std::uint32_t>(channels * bits / 8), 2) + le(bits, 2);
  std::string body = "WAVE";
  body += "fmt " + le(16, 4) + fmt;
  body += "LIST" + le(3, 4) + "abc" + std::string(1, '\0');  // an odd-sized chunk to skip
  body += "data" + le(declaredDataSize ? declaredDataSize : static_cast<std::uint32_t>(data.size()), 4) + data;
  return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

TEST(AudioClipTest, ReadsWavSampleFormatsMixedToMonoAndResampled) {
  std::string error;
  // 16-bit stereo at the mixer's rate: channels are averaged.
  const std::string s16 = le(static_cast<std::uint16_t>(16384), 2) +
                          le(static_cast<std::uint16_t>(-16384 & 0xffff), 2) +
                          le(static_cast<std::uint16_t>(32767), 2) + le(static_cast<std::uint16_t>(32767), 2);
  auto clip = AudioClip::fromWavBytes(wav(1, 2, kAudioRate, 16, s16), "stereo", &error);
  ASSERT_TRUE(clip) << error;
  ASSERT_EQ(clip->samples.size(), 2u);
  EXPECT_FLOAT_EQ(clip->samples[0], 0.0f);
  EXPECT_NEAR(clip->samples[1], 1.0f, 1e-4f);

  // 8-bit mono at half the rate: twice as many samples, interpolated.
  clip = AudioClip::fromWavBytes(wav(1, 1, kAudioRate / 2, 8, std::string("\x80\xc0\x80\x80", 4)), "half", &error);
  ASSERT_TRUE(clip) << error;
  ASSERT_EQ(clip->samples.size(), 8u);
  EXPECT_FLOAT_EQ(clip->samples[0], 0.0f);
  EXPECT_FLOAT_EQ(clip->samples[1], 0.25f);
  EXPECT_FLOAT_EQ(clip->samples[2], 0.5f);
  EXPECT_NEAR(clip->length(), 8.0 / kAudioRate, 1e-9);

  // 32-bit float, with a data chunk that claims more than the file holds.
  float half = 0.5f;
  std::uint32_t bits;
  std::memcpy(&bits, &half, 4);
  clip = AudioClip::fromWavBytes(wav(3, 1, kAudioRate, 32, le(bits, 4), 4000), "float", &error);
  ASSERT_TRUE(clip) << error;
  ASSERT_EQ(clip->samples.size(), 1u);
  EXPECT_FLOAT_EQ(clip->samples[0], 0.5f);
}

TEST(AudioClipTest, RefusesFilesItCannotPlay) {
  const struct {
    std::string bytes;
    const char* error;
  } cases[] = {
      {"", "not a WAV file"},
      {"RIFF\x04\0\0\0AVI ", "not a WAV file"},
      {"RIFF" + le(4, 4) + "WAVE", "WAV file has no data chunk"},
      {"RIFF" + le(12, 4) + "WAVEdata" + le(0, 4), "WAV file has no usable format chunk"},
      {wav(2, 1, 8000, 4, "ab"), "unsupported WAV sample format"},  // ADPCM
      {wav(1, 1, 8000, 12, "ab"), "unsupported WAV sample format"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(AudioClip::fromWavBytes(c.bytes, "bad", &error), nullptr) << c.error;
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  EXPECT_EQ(AudioClip::fromWav("/nonexistent/quillon/clip.wav", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST_F(AudioTest, NamedClipsAreGeneratedCachedOrABeepWithAWarning) {
  const auto click = AudioClip::load("click");
  ASSERT_TRUE(click);
  EXPECT_EQ(click->name, "click");
  EXPECT_NEAR(click->length(), 0.05, 1e-3);
  EXPECT_EQ(AudioClip::load("click"), click);
  float peak = 0;
  for (float v : click->samples) peak = std::max(peak, std::abs(v));
  EXPECT_NEAR(peak, 0.4f, 1e-3f);
  EXPECT_LT(std::abs(click->samples.front()), 0.01f);  // faded in: no click at the start

  const auto unknown = AudioClip::load("no_such_sound");
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->samples.empty());
  EXPECT_TRUE(logs().containsSubstring("audio clip no_such_sound not found"));
}

// ---------------------------------------------------------------------------------------------
// Streamed clips

namespace stream_test {

// A 16-bit PCM WAV of the given samples (mono at kAudioRate unless told otherwise).
std::string wav(const std::vector<std::int16_t>& samples, std::uint16_t channels = 1, std::uint32_t rate = kAudioRate) {
  std::string b;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) {
    for (int i = 0; i < 2; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  b += "RIFF";
  u32(36 + 8 + 10 + data);
  b += "WAVE";
  b += "LIST";  // a chunk before the format, as editors write
  u32(10);
  b += "INFOxxxxxx";
  b += "fmt ";
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * channels * 2);
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  b += "data";
  u32(data);
  for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
  return b;
}

}  // namespace stream_test

TEST_F(AudioTest, AStreamedClipPlaysTheFileAsTheDecodedOneDoesWithoutHoldingItsSamples) {
  test::TempDir dir("audio-stream");
  std::vector<std::int16_t> ramp(20011);  // not a multiple of the stream's block
  for (std::size_t i = 0; i < ramp.size(); ++i)
    ramp[i] = static_cast<std::int16_t>(static_cast<int>(i * 37 % 60000) - 30000);
  const std::string path = (dir.path() / "loop.wav").string();
  ASSERT_TRUE(writeFile(path, stream_test::wav(ramp)));
  std::string error;
  const AudioClipPtr streamed = AudioClip::streamWav(path, &error);
  ASSERT_TRUE(streamed) << error;
  const AudioClipPtr decoded = AudioClip::fromWav(path, &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_TRUE(streamed->samples.empty());
  EXPECT_EQ(streamed->frameCount(), ramp.size());
  EXPECT_DOUBLE_EQ(streamed->length(), decoded->length());
  // Looped past its end twice, the streamed voice gives every sample the decoded one does.
  for (const bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    const std::uint64_t a = audio_->startVoice(streamed, 1.0f, 1.0f, loop);
    const std::vector<float> fromFile = mix(45000);
    audio_->stopVoice(a);
    const std::uint64_t b = audio_->startVoice(decoded, 1.0f, 1.0f, loop);
    const std::vector<float> fromMemory = mix(45000);
    audio_->stopVoice(b);
    ASSERT_EQ(fromFile.size(), fromMemory.size());
    int differing = 0;
    for (std::size_t i = 0; i < fromFile.size(); ++i) differing += fromFile[i] != fromMemory[i];
    EXPECT_EQ(differing, 0);
    // Looping, the file plays on past its end; once, it is silent there.
    EXPECT_EQ(fromFile[ramp.size() + 5] != 0.0f, loop);
  }
  // Another layout is decoded whole; a missing file is an error naming it.
  const std::string stereo = (dir.path() / "stereo.wav").string();
  ASSERT_TRUE(writeFile(stereo, stream_test::wav(std::vector<std::int16_t>(200, 1000), 2)));
  const AudioClipPtr whole = AudioClip::streamWav(stereo, &error);
  ASSERT_TRUE(whole) << error;
  EXPECT_FALSE(whole->stream);
  EXPECT_EQ(whole->frameCount(), 100u);
  EXPECT_FALSE(AudioClip::streamWav((dir.path() / "none.wav").string(), &error));
  EXPECT_NE(error.find("none.wav"), std::string::npos);
}

TEST_F(AudioTest, TheGamesMusicAndAmbienceAreStreamed) {
  for (const char* name : {"music_menu", "music_game", "ambient_arena", "ambient_warehouse", "ambient_street"}) {
    const AudioClipPtr clip = AudioClip::load(name);
    ASSERT_TRUE(clip) << name;
    EXPECT_TRUE(clip->stream) << name;
    EXPECT_GE(clip->length(), 15.0) << name;
  }
  EXPECT_FALSE(AudioClip::load("pistol_shot")->stream);
}

}  // namespace
}  // namespace ql
