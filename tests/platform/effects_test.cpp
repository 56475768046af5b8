// Effects: particle counts of bursts and rates on the virtual clock, colour and size over life,
// world and emitter space under a moving parent, seeded replays, detaching and clean-up, the
// trail's points, decals on surfaces and their pool, and effect data files with their errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/effects.h"
#include "platform/render.h"
#include "platform/web.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace ql {
namespace {

// Advances an engine in frames of 1/60 s and inspects the particles, the sprites computed from
// them, or the objects left in the scene. Most tests start from straight(), whose point shape and
// fixed speed and lifetime reduce the expected values to simple arithmetic, change a few fields
// and hand the result to system(). Settings have to be in place before the first frame, because
// that is when a system starts. Clean-up is observed through Ref handles, which turn false once
// their object is destroyed. The EffectData tests run without the fixture and compare parsed JSON,
// or the error text it gives, with expected values.
class EffectsTest : public test::EngineTest {
 protected:
  EffectsTest() { emptyScene(); }

  // A system that emits straight along +Z at 1 m/s with fixed lifetime, no gravity.
  ParticleSystem& system(ParticleSettings s, GameObject* on = nullptr) {
    // Without a host each call creates a new object; with one, several systems can share it as the
    // layers of one effect.
    GameObject& o = on ? *on : engine().createObject("Effect");
    ParticleSystem& p = o.addComponent<ParticleSystem>();
    p.settings = std::move(s);
    return p;
  }
  static ParticleSettings straight() {
    ParticleSettings s;
    s.shape = ParticleSettings::Shape::Point;
    s.speed = 1.0f;
    s.lifetime = 1.0f;
    return s;
  }
  // Rounds instead of truncating, so a product that lands just under a whole number does not lose
  // a frame; 0.3 s is 18 frames.
  void runSeconds(double s) { engine().runFrames(static_cast<int>(std::lround(s * 60))); }
};

TEST_F(EffectsTest, BurstLivesItsLifetimeThenTheSystemIsDone) {
  ParticleSettings s = straight();
  s.duration = 0.5f;
  // With a lifetime of 1 s these die at 1.0 and 1.25 s, so the count goes 30, 35, 5, 0. The second
  // burst still falls inside the 0.5 s duration.
  s.bursts = {{0.0f, 30}, {0.25f, 5}};
  ParticleSystem& p = system(s);
  engine().runFrame();  // starts and emits the first burst in the same frame
  EXPECT_EQ(p.particleCount(), 30);
  EXPECT_TRUE(p.isPlaying());
  runSeconds(0.3);
  EXPECT_EQ(p.particleCount(), 35);
  runSeconds(0.5);  // t = 0.8: the system stopped emitting, its particles still fly
  EXPECT_FALSE(p.isEmitting());
  EXPECT_TRUE(p.isAlive());
  runSeconds(0.3);  // t = 1.1: the first burst died, the second lives to 1.25
  EXPECT_EQ(p.particleCount(), 5);
  runSeconds(0.25);
  EXPECT_EQ(p.particleCount(), 0);
  EXPECT_FALSE(p.isAlive());
}

TEST_F(EffectsTest, AFlashOfLightFadesOverItsDurationAndComesBackWithTheNextPlay) {
  ParticleSettings s = straight();
  s.bursts = {{0.0f, 1}};
  s.duration = 0.05f;
  s.playOnAwake = false;
  s.lightIntensity = 8.0f;
  s.lightRange = 5.0f;
  s.lightDuration = 0.1f;
  ParticleSystem& p = system(s);
  engine().runFrame();
  EXPECT_EQ(p.gameObject().getComponent<PointLight>(), nullptr) << "no light before the first play";
  p.play();
  engine().runFrame();
  PointLight* light = p.gameObject().getComponent<PointLight>();
  ASSERT_NE(light, nullptr);
  EXPECT_TRUE(light->isActiveAndEnabled());
  EXPECT_FLOAT_EQ(light->range, 5.0f);
  const float first = light->intensity;
  EXPECT_GT(first, 0.0f);
  // The fade has already begun by the end of the frame that starts it, so the first reading lies
  // strictly between zero and the full intensity.
  EXPECT_LT(first, 8.0f);
  engine().runFrames(2);
  EXPECT_LT(light->intensity, first) << "it fades";
  // The light lasts 0.1 s, or six frames. Three have run since play(), so six more take it past
  // its end.
  runSeconds(0.1);
  EXPECT_FALSE(light->isActiveAndEnabled()) << "dark once its time is up";
  // A light that has gone dark must also leave the list of active lights, not merely have zero
  // intensity.
  EXPECT_TRUE(std::find(PointLight::all().begin(), PointLight::all().end(), light) == PointLight::all().end());
  p.play();
  engine().runFrame();
  EXPECT_TRUE(light->isActiveAndEnabled()) << "the same light flashes again";
  // Exactly one light after two plays: the second play enables the existing component again
  // instead of adding another.
  EXPECT_EQ(p.gameObject().getComponents<PointLight>().size(), 1u);
}

TEST_F(EffectsTest, TheLightFieldsAreReadAndCheckedFromEffectFiles) {
  const ParticleSettings s = ParticleSettings::fromJson(
      R"({"light_intensity": 7, "light_range": 9, "light_duration": 0.2, "light_color": "#ff8000"})", "flash.json");
  EXPECT_FLOAT_EQ(s.lightIntensity, 7.0f);
  EXPECT_FLOAT_EQ(s.lightRange, 9.0f);
  EXPECT_FLOAT_EQ(s.lightDuration, 0.2f);
  EXPECT_EQ(s.lightColor, Color::rgb8(255, 128, 0));
  try {
    ParticleSettings::fromJson(R"({"light_range": 0})", "flash.json");
    ADD_FAILURE() << "a light without range was taken";
  } catch (const EffectDataError& e) {
    // rfind with position 0 is a prefix test, so the limits printed after "between" may change
    // without breaking it.
    EXPECT_EQ(std::string(e.what()).rfind("flash.json: light_range: must be between", 0), 0u) << e.what();
  }
}

TEST_F(EffectsTest, ACameraShakeEasesOutAndAStrongerOneReplacesAWeaker) {
  EXPECT_EQ(cameraShakeNow(), glm::mat4(1.0f));
  shakeCamera(2.0f, 0.5f);
  engine().runFrames(3);
  // For a rotation matrix this element is the cosine of the angle between the turned and the
  // original Z axis, so a roll about Z would not show. The clamp keeps a rounding error just above
  // 1 from making acos return NaN.
  const auto turn = [] { return glm::degrees(std::acos(std::clamp(cameraShakeNow()[2][2], -1.0f, 1.0f))); };
  // Takes the largest angle over a stretch of frames, so a single frame in which the shake passes
  // near zero does not decide the result.
  const auto peak = [&](double seconds) {
    float most = 0;
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      engine().runFrame();
      most = std::max(most, turn());
    }
    return most;
  };
  // The initialisers run from left to right, which matters because each call advances the engine:
  // early covers frames 4 to 9 and late covers frames 10 to 21.
  const float early = peak(0.1), late = peak(0.2);
  EXPECT_GT(early, 0.3f);
  EXPECT_LE(early, 2.0f);
  EXPECT_LT(late, early);
  shakeCamera(0.1f, 5.0f);  // weaker than what is left: ignored
  // 21 frames, or 0.35 s, have passed, and 0.3 s more goes beyond the half second. Had the 5 s
  // shake been accepted, it would still be turning the camera now.
  runSeconds(0.3);
  EXPECT_EQ(cameraShakeNow(), glm::mat4(1.0f)) << "over after its half second";
}

TEST_F(EffectsTest, LoopingRateReachesRateTimesLifetimeAndStopLetsThemPlayOut) {
  ParticleSettings s = straight();
  s.looping = true;
  s.duration = 0.3f;  // cycles do not break the rate
  s.rate = 40;
  s.lifetime = 0.5f;
  ParticleSystem& p = system(s);
  for (double t : {1.0, 2.0, 5.0}) {
    // The values of t are points on the engine's clock, so each pass runs only the time still
    // missing.
    runSeconds(t - engine().time().time);
    // The steady count is rate times lifetime, 40 * 0.5 = 20. One particle of slack covers a birth
    // or death falling on either side of a frame.
    EXPECT_NEAR(p.particleCount(), 20, 1) << "at " << t << " s";
  }
  p.stop();
  runSeconds(0.25);
  // Half a lifetime after stop() the older half has died and nothing has replaced it.
  EXPECT_NEAR(p.particleCount(), 10, 1);
  runSeconds(0.3);
  EXPECT_EQ(p.particleCount(), 0);
}

TEST_F(EffectsTest, LoopingBurstsFireOncePerCycleAndStartDelayHoldsThemBack) {
  ParticleSettings s = straight();
  s.looping = true;
  s.duration = 0.5f;
  s.startDelay = 0.25f;
  // Longer than the whole test, so no particle dies and the count equals the number emitted so
  // far.
  s.lifetime = 10.0f;
  s.bursts = {{0.1f, 3}};
  ParticleSystem& p = system(s);
  runSeconds(0.3);  // the first burst is due at 0.35
  EXPECT_EQ(p.particleCount(), 0);
  runSeconds(0.1);
  EXPECT_EQ(p.particleCount(), 3);
  runSeconds(1.0);  // t = 1.4: bursts at 0.35, 0.85, 1.35
  EXPECT_EQ(p.particleCount(), 9);
}

TEST_F(EffectsTest, MaxParticlesCapsEmission) {
  ParticleSettings s = straight();
  s.maxParticles = 8;
  // Twenty are asked for and eight appear: a burst is cut off at the cap, not refused as a whole.
  s.bursts = {{0, 20}};
  ParticleSystem& p = system(s);
  engine().runFrame();
  EXPECT_EQ(p.particleCount(), 8);
}

TEST_F(EffectsTest, ColourAndSizeFollowTheirCurvesOverLife) {
  ParticleSettings s = straight();
  s.lifetime = 2.0f;
  s.size = 0.5f;
  s.color = Color(1, 0.5f, 0.5f, 1);
  s.sizeOverLife.keys = {{0, 1}, {0.5f, 3}, {1, 0}};
  s.colorOverLife.keys = {{0, Color(1, 1, 1, 1)}, {1, Color(0, 1, 0, 0)}};
  ParticleSystem& p = system(s);
  // The automatic start is turned off before the first frame, so the single particle below comes
  // from emit() alone.
  p.settings.playOnAwake = false;
  engine().runFrame();
  p.emit(1);
  struct Case {
    float age, size, r, g, a;
  };
  // The curves are read at age / lifetime and multiply the base values. Age 0.5 of 2 s is 0.25:
  // the size curve gives 2, so 0.5 * 2 = 1, and red falls to 0.75. Age 1.5 is halfway from 3 down
  // to 0, so 0.5 * 1.5 = 0.75.
  for (const Case& c : {Case{0.0f, 0.5f, 1, 0.5f, 1}, Case{0.5f, 1.0f, 0.75f, 0.5f, 0.75f},
                        Case{1.0f, 1.5f, 0.5f, 0.5f, 0.5f}, Case{1.5f, 0.75f, 0.25f, 0.5f, 0.25f}}) {
    // Works on a copy, so setting the age leaves the simulated particle as it is for the run
    // below.
    Particle q = p.particles()[0];
    q.age = c.age;
    const ParticleSprite sp = p.sprite(q);
    EXPECT_NEAR(sp.size, c.size, 1e-5) << "age " << c.age;
    EXPECT_NEAR(sp.color.r, c.r, 1e-5) << "age " << c.age;
    EXPECT_NEAR(sp.color.g, c.g, 1e-5) << "age " << c.age;
    EXPECT_NEAR(sp.color.a, c.a, 1e-5) << "age " << c.age;
  }
  // The same through the simulation: at 1 s of a 2 s life the size peaks.
  runSeconds(1.0);
  ASSERT_EQ(p.particleCount(), 1);
  // Past the peak the size falls by 3 per whole life, and a frame is 1/120 of this life, so being
  // one frame late costs 0.025, inside the tolerance.
  EXPECT_NEAR(p.sprite(p.particles()[0]).size, 1.5f, 0.05f);
}

TEST_F(EffectsTest, WorldSpaceParticlesStayBehindAMovingParentLocalOnesGoAlong) {
  GameObject& parent = engine().createObject("Gun");
  // World comes first and Local second; the indices 0 and 1 below rely on this order of creation.
  for (auto space : {ParticleSettings::Space::World, ParticleSettings::Space::Local}) {
    GameObject& child = parent.createChild("Muzzle");
    ParticleSettings s = straight();
    // Without speed of their own, the particles can change place only through the parent.
    s.speed = 0.0f;
    s.space = space;
    s.bursts = {{0, 1}};
    system(s, &child);
  }
  parent.transform().setPosition({0, 0, 0});
  // Both particles must be born here, while the parent is still at the origin; the move comes
  // afterwards.
  engine().runFrame();
  parent.transform().setPosition({5, 0, 0});
  parent.transform().setEulerAngles({0, 90, 0});
  engine().runFrame();
  const auto systems = parent.getComponentsInChildren<ParticleSystem>();
  ASSERT_EQ(systems.size(), 2u);
  const glm::vec3 world = systems[0]->sprite(systems[0]->particles()[0]).position;
  const glm::vec3 local = systems[1]->sprite(systems[1]->particles()[0]).position;
  EXPECT_NEAR(glm::distance(world, glm::vec3(0, 0, 0)), 0, 1e-5);
  EXPECT_NEAR(glm::distance(local, glm::vec3(5, 0, 0)), 0, 1e-5);
}

TEST_F(EffectsTest, EmitDirectionFollowsTheEmitterAndGravityPullsDown) {
  ParticleSettings s = straight();
  s.speed = 2.0f;
  s.gravity = 1.0f;
  s.bursts = {{0, 1}};
  ParticleSystem& p = system(s);
  p.transform().setEulerAngles({0, 90, 0});  // forward is +X
  engine().runFrame();
  runSeconds(0.5);
  const glm::vec3 pos = p.particles()[0].position;
  // 2 m/s for 0.5 s is 1 m along X, and the drop is half of 9.81 * 0.25, about 1.23 m. The
  // tolerances allow for the extra starting frame and the stepwise integration.
  EXPECT_NEAR(pos.x, 1.0f, 0.05f);
  EXPECT_NEAR(pos.y, -0.5f * 9.81f * 0.25f, 0.1f);
  EXPECT_NEAR(pos.z, 0.0f, 1e-4);
}

TEST_F(EffectsTest, ATracerLeavesFromItsTailAndDiesAsItsHeadReachesTheTarget) {
  ParticleSettings s = straight();
  s.playOnAwake = false;
  s.speed = 300.0f;
  // The whole streak is speed times stretch, 300 * 0.01 = 3 m, and the sprite's axis holds half of
  // that.
  s.stretch = 0.01f;  // half length 1.5 m
  s.size = 0.04f;
  s.lifetime = 0.03f;
  s.look = ParticleLook::Spark;
  ParticleSystem& p = system(s);
  engine().runFrame();
  const glm::vec3 from(0, 1, 0), to(0, 1, 60);
  p.emitTowards(from, to);
  ASSERT_EQ(p.particleCount(), 1);
  const Particle first = p.particles()[0];
  const ParticleSprite sprite = p.sprite(first);
  // The streak's tail (its half length and cap behind the centre) is at the muzzle.
  const glm::vec3 tail =
      sprite.position - glm::normalize(sprite.axis) * (glm::length(sprite.axis) + sprite.size * 0.5f);
  EXPECT_NEAR(glm::distance(tail, from), 0.0f, 1e-3f);
  EXPECT_GT(glm::dot(glm::normalize(first.velocity), glm::vec3(0, 0, 1)), 0.9999f);
  // The centre starts 1.52 m past the muzzle (half the streak plus a 0.02 m cap) and stops 1.52 m
  // short of the target, leaving 56.96 m at 300 m/s, or about 0.19 s. The 0.03 s in the settings
  // acts only as a lower limit.
  EXPECT_NEAR(first.lifetime, (60.0f - 2 * (1.5f + 0.02f)) / 300.0f, 1e-4f) << "the head just reaches the target";
  runSeconds(first.lifetime + 1.0 / 60);
  EXPECT_EQ(p.particleCount(), 0);
  // A path shorter than the streak is flown slower so it still shows for the shortest lifetime
  // and ends at the target (1 m at 24 m/s: a streak of 0.24 m and its caps); no path shows none.
  p.emitTowards(from, from + glm::vec3(0, 0, 1));
  p.emitTowards(from, from);
  ASSERT_EQ(p.particleCount(), 1);
  const Particle& slow = p.particles()[0];
  EXPECT_NEAR(slow.lifetime, 0.03f, 1e-5f);
  // In 0.03 s the centre has to cover 1 m less the streak and two caps: 0.03 v = 1 - 0.01 v -
  // 0.04, which gives v = 24. The centre then starts at 0.12 + 0.02 = 0.14 m.
  EXPECT_NEAR(glm::length(slow.velocity), 24.0f, 1e-3f);
  EXPECT_NEAR(glm::distance(slow.position, from + glm::vec3(0, 0, 0.14f)), 0.0f, 1e-4f);
  EXPECT_NEAR(slow.position.z + 0.14f + glm::length(slow.velocity) * slow.lifetime, 1.0f, 1e-4f);
}

TEST_F(EffectsTest, BurstAtEmitsEveryBurstAtThatPoseWithoutMovingTheEmitter) {
  ParticleSettings s = straight();
  s.playOnAwake = false;
  s.bursts = {{0.0f, 5}, {0.2f, 3}};
  ParticleSystem& p = system(s);
  engine().runFrame();
  const glm::quat up = lookRotation({0, 1, 0}, {0, 0, 1});
  // Emission follows the rotation's forward axis, so looking along +Y sends the particles straight
  // up.
  p.burstAt({3, 0, 4}, up);
  p.burstAt({-3, 0, 4}, lookRotation({1, 0, 0}));
  // Each call emits 5 + 3 = 8 at once, including the burst timed at 0.2 s, so the first eight
  // particles belong to the first pose and the rest to the second.
  ASSERT_EQ(p.particleCount(), 16);
  for (int i = 0; i < 16; ++i) {
    const Particle& q = p.particles()[static_cast<std::size_t>(i)];
    EXPECT_EQ(q.position, i < 8 ? glm::vec3(3, 0, 4) : glm::vec3(-3, 0, 4));
    EXPECT_NEAR(glm::distance(q.velocity, i < 8 ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0)), 0.0f, 1e-5f);
  }
  EXPECT_EQ(p.transform().position(), glm::vec3(0.0f));
  EXPECT_FALSE(p.isPlaying()) << "emitting at a pose plays no cycle";
}

TEST_F(EffectsTest, ParticlesLandOnTheFloorBounceLowerAndComeToRest) {
  ParticleSettings s = straight();
  s.bursts = {{0.0f, 1}};
  s.duration = 0.05f;
  s.speed = 6.0f;
  s.lifetime = 4.0f;
  s.gravity = 1.0f;
  s.bounce = 0.4f;
  s.angularVelocity = 90.0f;
  GameObject& o = engine().createObject("Debris");
  o.transform().setPosition({0, 1, 0});
  // The upward part of the velocity is 6 / sqrt(1.09), about 5.75 m/s, which adds some 1.68 m to
  // the starting height of 1 m. The first peak is therefore expected near 2.7 m.
  o.transform().setRotation(lookRotation({0.3f, 1, 0}, {0, 0, 1}));  // up and a little sideways
  ParticleSystem& p = system(s, &o);
  p.floorHeight = 0.25f;
  engine().runFrame();
  float lowest = 10, firstPeak = 0, secondPeak = 0;
  int landings = 0;
  // Starts positive so that the first frame cannot be taken for a landing.
  float lastVy = 1;
  // 180 frames are 3 s, less than the lifetime of 4 s, so particles()[0] exists throughout the
  // loop.
  for (int i = 0; i < 180; ++i) {
    engine().runFrame();
    const Particle& q = p.particles()[0];
    lowest = std::min(lowest, q.position.y);
    if (landings == 0) firstPeak = std::max(firstPeak, q.position.y);
    if (landings == 1) secondPeak = std::max(secondPeak, q.position.y);
    // A landing shows as the vertical speed going from negative to zero or above between two
    // frames. It is counted after the peaks are updated, so the landing frame still belongs to the
    // flight that it ends.
    if (lastVy < 0 && q.velocity.y >= 0) ++landings;
    lastVy = q.velocity.y;
  }
  EXPECT_GE(lowest, 0.25f) << "never below the floor";
  EXPECT_GE(landings, 2);
  EXPECT_GT(firstPeak, 2.0f);
  // Both heights are measured from the floor at 0.25 m, not from zero.
  EXPECT_LT(secondPeak - 0.25f, (firstPeak - 0.25f) * 0.4f) << "each bounce lower";
  const Particle& rest = p.particles()[0];
  EXPECT_FLOAT_EQ(rest.position.y, 0.25f);
  EXPECT_EQ(rest.velocity, glm::vec3(0.0f)) << "at rest after three seconds";
  EXPECT_EQ(rest.angularVelocity, 0.0f) << "no longer turning";
  // Without a floor the same particle falls through.
  ParticleSystem& free = system(s);
  engine().runFor(1.5);
  EXPECT_LT(free.particles()[0].position.y, -1.0f);
}

TEST_F(EffectsTest, ASeededRunReplaysTheSameParticles) {
  // An own seed of 0 makes the system draw from the engine's generator, so the run seed decides
  // the result; any other value used here makes it independent of the run seed.
  auto positions = [this](std::uint64_t runSeed, std::uint64_t ownSeed) {
    random().seed(runSeed);
    ParticleSettings s;
    s.shape = ParticleSettings::Shape::Sphere;
    s.speed = {1, 3};
    s.bursts = {{0, 10}};
    ParticleSystem& p = system(s);
    p.randomSeed = ownSeed;
    engine().runFrame();
    std::vector<float> out;
    for (const Particle& q : p.particles()) out.push_back(q.velocity.x);
    // Removes the system before the next call, so each run starts with only its own emitter.
    engine().destroy(p.gameObject());
    return out;
  };
  EXPECT_EQ(positions(7, 0), positions(7, 0));
  EXPECT_NE(positions(7, 0), positions(8, 0));
  EXPECT_EQ(positions(7, 99), positions(8, 99));
}

TEST_F(EffectsTest, DetachedEffectKeepsItsPlaceAndIsDestroyedWhenItHasPlayedOut) {
  GameObject& rocket = engine().createObject("Rocket");
  rocket.transform().setPosition({2, 1, 0});
  GameObject& smoke = rocket.createChild("Smoke");
  smoke.transform().localPosition = {0, 0, -0.5f};
  ParticleSettings s = straight();
  s.looping = true;
  s.rate = 30;
  s.lifetime = 0.5f;
  ParticleSystem& p = system(s, &smoke);
  p.destroyWhenDone = true;
  auto trail = &smoke.addComponent<TrailRenderer>();
  runSeconds(0.5);
  const Ref<GameObject> alive(&smoke);
  // Detaching comes before the rocket is destroyed, so the smoke is no longer its child by then.
  // It also ends the looping emission, which would otherwise never play out.
  p.detach();
  trail->detach();
  engine().destroy(rocket);
  engine().runFrame();
  ASSERT_TRUE(alive);
  EXPECT_EQ(smoke.transform().parent(), nullptr);
  // The world position is the rocket's (2, 1, 0) plus the local offset (0, 0, -0.5); losing the
  // parent must not move it.
  EXPECT_NEAR(glm::distance(smoke.transform().position(), glm::vec3(2, 1, -0.5f)), 0, 1e-5);
  EXPECT_FALSE(p.isEmitting());
  EXPECT_GT(p.particleCount(), 0);
  runSeconds(0.6);  // the last particle is gone: the object goes at the end of that frame
  EXPECT_FALSE(alive);
}

TEST_F(EffectsTest, AnEffectOfSeveralLayersGoesWhenTheLastLayerIsDone) {
  ParticleSettings quick = straight(), slow = straight();
  quick.bursts = slow.bursts = {{0, 1}};
  quick.duration = slow.duration = 0.1f;
  quick.lifetime = 0.2f;
  slow.lifetime = 0.6f;
  GameObject& o = engine().createObject("Boom");
  system(quick, &o).destroyWhenDone = true;
  system(slow, &o).destroyWhenDone = true;
  const Ref<GameObject> alive(&o);
  // At 0.4 s the quick layer, gone at 0.2 s, is finished while the slow one lives until 0.6 s. The
  // object must outlast the first layer even though both carry destroyWhenDone.
  runSeconds(0.4);
  EXPECT_TRUE(alive);
  runSeconds(0.4);
  EXPECT_FALSE(alive);
}

TEST_F(EffectsTest, EveryPresetPlaysOutAndCleansUpWithinItsDuration) {
  for (const char* name :
       {"muzzle_flash", "blood_spray", "explosion", "dust", "sparks", "rocket_smoke", "debris", "impact_metal",
        "impact_concrete", "impact_brick", "impact_wood", "impact_dirt", "impact_sand"}) {
    SCOPED_TRACE(name);
    float longest = 0;
    // The layers play side by side, so the longest one decides when the whole object may go.
    for (const ParticleSettings& s : effectPreset(name)) longest = std::max(longest, s.totalDuration());
    GameObject& fx = spawnEffect(name, {0, 1, 0});
    const Ref<GameObject> alive(&fx);
    engine().runFrame();
    int most = 0;
    for (ParticleSystem* p : fx.getComponents<ParticleSystem>()) {
      EXPECT_TRUE(p->isAlive());
      most = std::max(most, p->particleCount());
    }
    if (std::string(name) == "rocket_smoke") {  // a looping effect goes once detached
      runSeconds(1.0);
      for (ParticleSystem* p : fx.getComponents<ParticleSystem>()) p->detach();
      // A looping layer has no end of its own. After detach() only the particles already in flight
      // remain, and the longest possible lifetime bounds them.
      longest = effectPreset(name)[0].lifetime.max;
    } else {
      EXPECT_GT(most, 0);  // a burst at the start shows in the first frame
    }
    // The extra 0.05 s is three frames of slack for the last particle to expire and the object to
    // be removed.
    runSeconds(longest + 0.05);
    EXPECT_FALSE(alive);
  }
  EXPECT_TRUE(ParticleSystem::all().empty());
}

TEST_F(EffectsTest, AMakersPresetFolderIsReadAndABrokenPresetMakesNothing) {
  test::TempDir dir("effects");
  ASSERT_TRUE(writeFile((dir / "puff.json").string(), R"({"bursts": [{"count": 4}], "lifetime": 0.5})"));
  // The misspelt key is deliberate: an unknown field has to fail the whole preset instead of being
  // ignored.
  ASSERT_TRUE(writeFile((dir / "broken.json").string(), R"({"bursts": [{"count": 4}], "lifetme": 0.5})"));
  setEffectsDirectory(dir.string());
  GameObject& puff = spawnEffect("puff", {0, 0, 0});
  engine().runFrame();
  EXPECT_EQ(puff.getComponent<ParticleSystem>()->particleCount(), 4);
  // Counted after puff exists and before the two failing spawns. The same number afterwards shows
  // that neither left a half-built object behind.
  const std::size_t objects = engine().allObjects().size();
  try {
    spawnEffect("broken", {0, 0, 0});
    ADD_FAILURE() << "no error";
  } catch (const EffectDataError& e) {
    EXPECT_EQ(std::string(e.what()), (dir / "broken.json").string() + ": lifetme: unknown field");
  }
  EXPECT_THROW(spawnEffect("missing", {0, 0, 0}), EffectDataError);
  EXPECT_EQ(engine().allObjects().size(), objects);
  // The folder setting is not part of this fixture's objects, so it is put back before the test
  // ends.
  setEffectsDirectory("");
  EXPECT_FALSE(effectPreset("dust").empty());  // the shipped folder again
}

TEST_F(EffectsTest, TrailLaysPointsAsItMovesAndFadesThemOut) {
  GameObject& o = engine().createObject("Rocket");
  TrailRenderer& t = o.addComponent<TrailRenderer>();
  t.time = 0.5f;
  t.minVertexDistance = 0.5f;
  t.startWidth = 1.0f;
  t.endWidth = 0.0f;
  t.autodestruct = true;
  for (int i = 0; i < 30; ++i) {  // 0.2 m a frame: a point every third frame
    // A point needs at least 0.5 m, first reached after three steps of 0.2 m, so points lie 0.6 m
    // apart. The path is 29 * 0.2 = 5.8 m, which gives points from 0 to 5.4 m: ten. The loop lasts
    // as long as a point's 0.5 s life, so hardly any has faded yet.
    o.transform().setPosition({0, 0, 0.2f * static_cast<float>(i)});
    engine().runFrame();
  }
  EXPECT_NEAR(static_cast<double>(t.points().size()), 10.0, 1.0);
  // Segment i joins point i to the next one, so n points give n - 1 segments and the newest has
  // index n - 2. This needs at least two points.
  const ParticleSprite newest = t.segment(t.points().size() - 2);
  const ParticleSprite oldest = t.segment(0);
  EXPECT_GT(newest.size, oldest.size);
  EXPECT_NEAR(glm::length(newest.axis), 0.3f, 0.01f);  // half of a 0.6 m segment
  const Ref<GameObject> alive(&o);
  t.detach();
  runSeconds(0.6);
  EXPECT_FALSE(alive);
}

TEST_F(EffectsTest, DecalFacesAlongTheSurfaceNormal) {
  Decal& d = engine().createObject("Hole").addComponent<Decal>();
  // The straight-up normal is parallel to the usual up vector, where a look rotation needs another
  // reference axis; the slanted one is on no axis at all.
  for (const glm::vec3 n : {glm::vec3(0, 1, 0), glm::vec3(1, 0, 0), glm::vec3(0, 0, -1), glm::vec3(0, 0, 1),
                            glm::normalize(glm::vec3(1, 1, -1))}) {
    d.place({1, 2, 3}, n, 30);
    // A decal looks into the surface, so its forward axis is the opposite of the normal.
    EXPECT_NEAR(glm::distance(-d.transform().forward(), n), 0, 1e-5) << n.x << " " << n.y << " " << n.z;
    EXPECT_NEAR(glm::distance(d.transform().position(), glm::vec3(1, 2, 3)), 0, 1e-6);
  }
}

TEST_F(EffectsTest, DecalPoolReusesTheOldestDecalAndCreatesNoObjects) {
  GameObject& repo = engine().createObject("Bullet Hole Repository");
  DecalPool& pool = repo.addComponent<DecalPool>();
  // The pool builds its decals in the first frame, so the capacity has to be set before that.
  pool.capacity = 3;
  engine().runFrame();
  ASSERT_EQ(pool.decals().size(), 3u);
  EXPECT_TRUE(Decal::all().empty());  // made inactive
  const std::size_t objects = engine().allObjects().size();
  std::vector<Decal*> placed;
  // Five placements into three decals use slots 0, 1, 2, 0, 1, which leaves slot 2 as the next to
  // be reused.
  for (int i = 0; i < 5; ++i) placed.push_back(&pool.place({static_cast<float>(i), 0, 0}, {0, 1, 0}));
  EXPECT_EQ(placed[3], placed[0]);  // the oldest goes first
  EXPECT_EQ(placed[4], placed[1]);
  EXPECT_EQ(pool.next(), 2);
  EXPECT_EQ(Decal::all().size(), 3u);
  // Slot 0 was overwritten by the fourth placement, at x = 3, while slot 2 still holds the third,
  // at x = 2.
  EXPECT_EQ(placed[0]->transform().position().x, 3.0f);
  EXPECT_EQ(placed[2]->transform().position().x, 2.0f);
  EXPECT_EQ(engine().allObjects().size(), objects);
}

TEST(EffectData, FieldsAndDefaults) {
  const ParticleSettings s = ParticleSettings::fromJson(
      R"({"rate": 12, "lifetime": [0.5, 1.5], "color": "#ff800080", "space": "local", "look": "spark",
          "bursts": [{"time": 0.2, "count": 3}, {"count": 1}],
          "color_over_life": [{"t": 0, "color": [1, 1, 1]}, {"t": 1, "color": [0, 0, 0, 0]}]})",
      "a/sparks.json");
  // The name comes from the file name, without its folder and extension.
  EXPECT_EQ(s.name, "sparks");
  EXPECT_EQ(s.rate, 12);
  EXPECT_EQ(s.lifetime.min, 0.5f);
  EXPECT_EQ(s.lifetime.max, 1.5f);
  // Hex 80 is 128, and 128 / 255 is about 0.502 and not exactly one half, hence the comparison
  // with a tolerance.
  EXPECT_NEAR(s.color.g, 128 / 255.0, 1e-6);
  EXPECT_NEAR(s.color.a, 128 / 255.0, 1e-6);
  EXPECT_EQ(s.space, ParticleSettings::Space::Local);
  EXPECT_EQ(s.look, ParticleLook::Spark);
  ASSERT_EQ(s.bursts.size(), 2u);
  // The burst written second has no time, which counts as 0, so sorting puts it ahead of the one
  // at 0.2 s.
  EXPECT_EQ(s.bursts[0].time, 0.0f);  // sorted by time
  EXPECT_EQ(s.bursts[0].count, 1);
  EXPECT_EQ(s.colorOverLife.evaluate(0.5f).r, 0.5f);
  // Left out: the defaults.
  EXPECT_EQ(s.duration, ParticleSettings{}.duration);
  // Compared with a freshly made ParticleSettings instead of a number, so changing a default does
  // not break the test.
  EXPECT_EQ(s.maxParticles, ParticleSettings{}.maxParticles);
}

TEST(EffectData, ProblemsNameFileAndField) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Messages are compared whole and follow one pattern: file, path of the field, reason. List
  // entries carry their index, so the second emitter's bad speed is reported as emitters[1].speed.
  for (const Case& c : {
           Case{R"({"rate": "many"})", "f.json: rate: expected a number"},
           Case{R"({"rate": -1})", "f.json: rate: must be between 0 and 100000"},
           Case{R"({"lifetime": [2, 1]})", "f.json: lifetime: min is above max"},
           Case{R"({"lifetime": [1, 2, 3]})", "f.json: lifetime: expected a number or [min, max]"},
           Case{R"({"max_particles": 2.5})", "f.json: max_particles: expected a whole number"},
           Case{R"({"color": "red"})", "f.json: color: expected \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b(, a)]"},
           Case{R"({"color": [1, 2, 0]})", "f.json: color: colour components go from 0 to 1"},
           Case{R"({"space": "galaxy"})", "f.json: space: expected one of \"world\", \"local\""},
           Case{R"({"looping": 1})", "f.json: looping: expected true or false"},
           Case{R"({"sped": 3})", "f.json: sped: unknown field"},
           Case{R"({"bursts": [{"time": 0}]})", "f.json: bursts[0]: expected {\"time\": ..., \"count\": ...}"},
           Case{R"({"size_over_life": [{"t": 0.5, "value": 1}, {"t": 0.2, "value": 1}]})",
                "f.json: size_over_life[1].t: keys must be in ascending t"},
           Case{R"({"color_over_life": [{"t": 0, "colour": "#fff"}]})",
                "f.json: color_over_life[0]: expected {\"t\": ..., \"color\": ...}"},
           Case{R"([1, 2])", "f.json: (document): expected an object of named fields"},
           Case{R"({"emitters": [{"rate": 1}, {"speed": true}]})", "f.json: emitters[1].speed: expected a number"},
           Case{R"({"emitters": [], "x": 1})", "f.json: x: unknown field beside \"emitters\""},
       }) {
    try {
      readEffect(c.text, "f.json");
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const EffectDataError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
  for (const char* broken : {"{\"rate\": 1,", "{\"rate\": 9E609}"}) {  // cut off; a number beyond a double
    try {
      readEffect(broken, "f.json");
      ADD_FAILURE() << broken;
    } catch (const EffectDataError& e) {
      // Only the beginning is fixed here; whatever detail follows it is left open.
      EXPECT_EQ(std::string(e.what()).rfind("f.json: (document): not valid JSON", 0), 0u) << e.what();
    }
  }
  EXPECT_THROW(readEffectFile("/nonexistent/x.json"), EffectDataError);
}

TEST(EffectData, ShippedPresetsLoad) {
  for (const char* name : {"muzzle_flash", "blood_spray", "explosion", "dust", "sparks", "impact_metal",
                           "impact_concrete", "impact_brick", "impact_wood", "impact_dirt", "impact_sand", "debris"}) {
    // Every listed preset needs a burst in each of its layers, so that one play shows something
    // without relying on a rate.
    const auto& layers = effectPreset(name);
    EXPECT_FALSE(layers.empty()) << name;
    for (const ParticleSettings& s : layers) {
      EXPECT_FALSE(s.looping) << name << " is a one-shot effect";
      EXPECT_FALSE(s.bursts.empty()) << name;
    }
  }
  for (const ParticleSettings& s : effectPreset("rocket_smoke")) {
    EXPECT_TRUE(s.looping);  // it streams behind the rocket until detached
    EXPECT_EQ(s.space, ParticleSettings::Space::World);
  }
  std::size_t files = 0;
  // Each entry of the folder is parsed, including presets that no test names, so a file of another
  // kind placed here makes the test fail.
  for (const auto& e : std::filesystem::directory_iterator(effectsDirectory())) {
    EXPECT_NO_THROW(readEffectFile(e.path().string())) << e.path();
    ++files;
  }
  // Without a minimum, an empty folder would pass the loop above without checking anything.
  EXPECT_GE(files, 5u);
}

}  // namespace
}  // namespace ql
