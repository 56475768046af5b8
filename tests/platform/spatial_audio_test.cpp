// Sounds placed in the scene: attenuation by rolloff and distance and pan by side (a table of
// gains), sources that follow their object and the listener (AudioListener or main camera),
// one-shots at a point, and the stereo mix carrying both channels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio.h"
#include "platform/render.h"
#include "support/engine_fixture.h"

namespace ql {
namespace {

TEST(SpatialGains, AttenuationAndPanTable) {
  using R = AudioRolloffMode;
  const glm::quat facingZ(1, 0, 0, 0);  // right is +X
  struct Case {
    glm::vec3 at;
    SpatialSettings s;
    float gain, pan;
  };
  const SpatialSettings log{1, 2, 20, R::Logarithmic, 0}, lin{1, 2, 20, R::Linear, 0};
  const SpatialSettings half{0.5f, 2, 20, R::Linear, 0}, flat{0, 2, 20, R::Linear, -0.5f};
  for (const Case& c : {
           Case{{0, 0, 1}, log, 1.0f, 0.0f},                                      // within min distance: full
           Case{{0, 0, 4}, log, 0.5f, 0.0f},                                      // min / d
           Case{{0, 0, 10}, log, 0.2f, 0.0f}, Case{{0, 0, 40}, log, 0.1f, 0.0f},  // held from max distance on
           Case{{0, 0, 2}, lin, 1.0f, 0.0f}, Case{{0, 0, 11}, lin, 0.5f, 0.0f},   // half way from min to max
           Case{{0, 0, 25}, lin, 0.0f, 0.0f},                                     // silent beyond max
           Case{{5, 0, 0}, lin, 1.0f - 3.0f / 18, 1.0f},                          // hard right
           Case{{-5, 0, 0}, lin, 1.0f - 3.0f / 18, -1.0f},                        // hard left
           Case{{3, 0, 3}, lin, 1.0f - (std::sqrt(18.0f) - 2) / 18, std::sqrt(0.5f)},
           Case{{0, 5, 0}, lin, 1.0f - 3.0f / 18, 0.0f},  // above: centred
           Case{{0, 0, 11}, half, 0.75f, 0.0f},           // half 3D: half the attenuation
           Case{{8, 0, 0}, half, 1.0f - 0.5f * 6.0f / 18, 0.5f},
           Case{{8, 0, 0}, flat, 1.0f, -0.5f},  // 2D: no attenuation, its own pan
           Case{{0, 0, 0}, lin, 1.0f, 0.0f},    // at the listener
       }) {
    const SpatialGains g = spatialGains(c.at, {0, 0, 0}, facingZ, c.s);
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y << "," << c.at.z << " blend " << c.s.spatialBlend);
    EXPECT_NEAR(g.gain, c.gain, 1e-5);
    EXPECT_NEAR(g.pan, c.pan, 1e-5);
    // The far side is turned down by the pan, the near side keeps the gain.
    EXPECT_NEAR(g.left, c.gain * (c.pan > 0 ? 1 - c.pan : 1), 1e-5);
    EXPECT_NEAR(g.right, c.gain * (c.pan < 0 ? 1 + c.pan : 1), 1e-5);
  }
  // A listener turned to face +X has the +Z side on its left.
  const SpatialGains turned = spatialGains({0, 0, 5}, {0, 0, 0}, lookRotation({1, 0, 0}), lin);
  EXPECT_NEAR(turned.pan, -1.0f, 1e-5);
}

class SpatialAudioTest : public test::EngineTest {
 protected:
  SpatialAudioTest() {
    emptyScene();
    audio_ = std::make_unique<AudioSystem>(engine());
    GameObject& cam = engine().createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.addComponent<Camera>();
    camera_ = &cam;
    clip_ = std::make_shared<AudioClip>();
    clip_->name = "hum";
    clip_->samples.assign(kAudioRate * 10, 0.5f);
  }
  ~SpatialAudioTest() override { audio_.reset(); }

  std::unique_ptr<AudioSystem> audio_;
  GameObject* camera_ = nullptr;
  AudioClipPtr clip_;
};

TEST_F(SpatialAudioTest, SourceFollowsItsObjectAndTheMainCamera) {
  GameObject& o = engine().createObject("Enemy");
  o.transform().setPosition({4, 0, 0});
  AudioSource& src = o.addComponent<AudioSource>();
  src.clip = clip_;
  src.loop = true;
  src.spatialBlend = 1;
  src.rolloffMode = AudioRolloffMode::Linear;
  src.minDistance = 1;
  src.maxDistance = 9;
  src.play();
  engine().runFrame();
  // The source's voice is the only one: read it through the mix.
  std::vector<float> stereo(4);
  audio_->mixStereo(stereo.data(), 2);
  EXPECT_NEAR(stereo[0], 0.0f, 1e-6);           // on the right: nothing left
  EXPECT_NEAR(stereo[1], 0.5f * 0.625f, 1e-6);  // 1 - 3/8 on the right

  o.transform().setPosition({0, 0, 5});  // straight ahead, 5 m
  engine().runFrame();
  audio_->mixStereo(stereo.data(), 2);
  EXPECT_NEAR(stereo[0], 0.5f * 0.5f, 1e-6);
  EXPECT_NEAR(stereo[1], 0.5f * 0.5f, 1e-6);

  camera_->transform().setEulerAngles({0, 90, 0});  // the camera turns right: the sound is on its left
  engine().runFrame();
  audio_->mixStereo(stereo.data(), 2);
  EXPECT_GT(stereo[0], 0.2f);
  EXPECT_NEAR(stereo[1], 0.0f, 1e-5);

  // An AudioListener component takes over from the camera.
  GameObject& ears = engine().createObject("Ears");
  ears.transform().setPosition({0, 0, 5});
  ears.addComponent<AudioListener>();
  engine().runFrame();
  audio_->mixStereo(stereo.data(), 2);
  EXPECT_NEAR(stereo[0], 0.5f, 1e-6);
  EXPECT_NEAR(stereo[1], 0.5f, 1e-6);
}

TEST_F(SpatialAudioTest, OneShotAtAPointIsPlacedFromItsFirstSampleAndTwoDSoundsStayCentred) {
  const std::uint64_t far = AudioSource::playClipAtPoint(clip_, {-10, 0, 0});
  const SpatialGains g = audio_->voiceGains(far);
  EXPECT_NEAR(g.gain, 0.1f, 1e-6);  // logarithmic, min 1
  EXPECT_NEAR(g.pan, -1.0f, 1e-6);
  EXPECT_EQ(g.right, 0.0f);

  GameObject& o = engine().createObject("Radio");
  o.transform().setPosition({30, 0, 0});
  AudioSource& flat = o.addComponent<AudioSource>();  // spatialBlend 0: as before
  flat.clip = clip_;
  flat.play();
  engine().runFrame();
  audio_->stopVoice(far);
  std::vector<float> mono(1), stereo(2);
  audio_->mixStereo(stereo.data(), 1);
  EXPECT_NEAR(stereo[0], 0.5f, 1e-6);
  EXPECT_NEAR(stereo[1], 0.5f, 1e-6);
  audio_->mix(mono.data(), 1);
  EXPECT_NEAR(mono[0], 0.5f, 1e-6);
  EXPECT_EQ(audio_->voiceGains(12345).gain, 0.0f);  // no such voice
}

}  // namespace
}  // namespace ql
