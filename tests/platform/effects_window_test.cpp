// Effects in a real window (under xvfb-run with Mesa's software renderer): each preset drawn
// over a small scene changes the pixels where it plays, bullet holes show dark on a light wall
// in one more draw call, and a trail draws a ribbon. With QUILLON_EFFECT_SHOTS=DIR the
// pictures are also written there as PNG, to look at. Large smoke drawn at half resolution
// looks like the same smoke at full resolution.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/effects.h"
#include "platform/render.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"
#include "support/window.h"

namespace ql {
namespace {

// The pixel thresholds in the tests below are absolute counts out of 640 * 360 = 230400, so a
// change of window size means choosing them anew.
constexpr int kW = 640, kH = 360;

// Counts pixels whose red, green and blue differences add up to more than 30; alpha is left out. A
// shift of 10 in each channel sums to 30 and does not count, while 11 in each sums to 33 and does.
// The loop is bounded by the first image alone, so the second must be at least as large.
int differingPixels(const Image& a, const Image& b) {
  int n = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4)
    if (std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
            std::abs(a.rgba[i + 2] - b.rgba[i + 2]) >
        30)
      ++n;
  return n;
}

// Gives each test a running window on a small lit scene: camera at z = -4.5 looking along +z,
// ground at y = 0 and a light wall behind the origin. Tests add their objects, run frames and
// compare pixels read back before and after.
class EffectsWindowTest : public test::EngineTest {
 protected:
  void SetUp() override {
    emptyScene();
    frontend_ = std::make_unique<Frontend>(engine());
    test::openTestWindow(*frontend_, kW, kH);
    // A skip or fatal failure raised inside openTestWindow returns from that helper alone, so
    // SetUp has to look for it before going on to use the window.
    if (IsSkipped() || HasFatalFailure()) return;
    window_ = frontend_->window();
    GameObject& cam = engine().createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 1.6f, -4.5f});
    cam.transform().lookAt({0, 1.0f, 0});
    cam.addComponent<Camera>().backgroundColor = Color(0.55f, 0.65f, 0.8f);
    GameObject& sun = engine().createObject("Sun");
    sun.transform().setEulerAngles({50, 30, 0});
    sun.addComponent<Light>();
    auto& ground = engine().createObject("Ground").addComponent<MeshRenderer>();
    ground.mesh = Mesh::plane(20, 20);
    ground.material.color = Color(0.42f, 0.45f, 0.38f);
    GameObject& wall = engine().createObject("Wall");
    // The box is 0.3 thick and centred on z = 2.0, which puts the face towards the camera at z =
    // 1.85. The sparks case and the bullet hole test place things by that number, so moving the
    // wall means changing them too.
    wall.transform().setPosition({0, 1.5f, 2.0f});
    auto& w = wall.addComponent<MeshRenderer>();
    w.mesh = Mesh::box({6, 3, 0.3f});
    w.material.color = Color(0.78f, 0.75f, 0.7f);
  }
  // window_ was obtained from this frontend, so it is not to be used once the frontend has been
  // reset.
  void TearDown() override { frontend_.reset(); }

  // Without the environment variable the picture goes to the temporary directory, so writing a
  // screenshot is exercised in ordinary runs as well. A failed write marks the test as failed but
  // lets it go on.
  void save(const std::string& name) {
    const char* dir = std::getenv("QUILLON_EFFECT_SHOTS");
    const std::string path = (dir ? std::string(dir) : tmp_.path().string()) + "/" + name + ".png";
    std::string error;
    EXPECT_TRUE(window_->screenshot(path, &error)) << error;
  }

  test::TempDir tmp_{"effects_window"};
  std::unique_ptr<Frontend> frontend_;
  // Stays null when SetUp returns early.
  Window* window_ = nullptr;
};

TEST_F(EffectsWindowTest, EachPresetShowsWhereItPlays) {
  struct Case {
    const char* preset;
    // The facing direction need not have unit length; it is normalised where the effect is
    // spawned.
    glm::vec3 at, facing;
    double seconds;  // shown this long after it starts
    float viewFrom;  // metres from the camera
    int minPixels;
  };
  // Thresholds go with the viewing distance and the spread of the effect. The sparks start at z =
  // 1.84, a hundredth in front of the wall's face, and fly back towards the camera.
  for (const Case& c : {Case{"muzzle_flash", {0, 1.2f, 0}, {1, 0, 0}, 0.02, 1.2f, 1500},
                        Case{"blood_spray", {0, 1.2f, 0}, {-1, 0.3f, 0}, 0.12, 1.5f, 1500},
                        Case{"explosion", {0, 0.3f, 0}, {0, 1, 0}, 0.3, 9.0f, 8000},
                        Case{"dust", {0, 0.05f, 0}, {0, 1, 0}, 0.35, 2.0f, 1500},
                        Case{"sparks", {0, 1.0f, 1.84f}, {0, 0.3f, -1}, 0.08, 1.5f, 300}}) {
    SCOPED_TRACE(c.preset);
    Transform& cam = Camera::main()->transform();
    cam.setPosition(c.at + glm::vec3(0.3f, 0.35f, -c.viewFrom));
    cam.lookAt(c.at + glm::vec3(0, 0.2f, 0));
    // This frame draws the scene from the new camera pose, so the move itself does not show up as
    // a difference between the two pictures.
    engine().runFrame();
    const Image before = window_->readPixels();
    GameObject& fx = spawnEffect(c.preset, c.at, lookRotation(glm::normalize(c.facing)));
    const Ref<GameObject> alive(&fx);
    // Rounds the time to whole frames at 60 a second, with at least one: 0.02 s gives 1.7, cut to
    // 1 frame, and 0.3 s gives 18.5, cut to 18.
    const int frames = std::max(1, static_cast<int>(c.seconds * 60 + 0.5));
    engine().runFrames(frames);
    const Image during = window_->readPixels();
    save(std::string("effect_") + c.preset);
    EXPECT_GT(differingPixels(before, during), c.minPixels);
    engine().destroy(fx);  // playing out is the headless tests' business
    // Destruction takes effect at the end of a frame, so without this one the reference would
    // still be alive and the effect could appear in the next case's first picture.
    engine().runFrame();
    EXPECT_FALSE(alive);
  }
}

TEST_F(EffectsWindowTest, BulletHolesSitDarkOnTheWallInOneDraw) {
  GameObject& repo = engine().createObject("Bullet Hole Repository");
  DecalPool& pool = repo.addComponent<DecalPool>();
  // Thirteen marks are placed below, one more than fits. The brightness check reads the second
  // mark, so it does not depend on the first one surviving.
  pool.capacity = 12;
  pool.size = 0.2f;
  // Draws the scene with the pool still empty, which gives the baseline for both the draw calls
  // and the pixels.
  engine().runFrame();
  const int callsBefore = window_->frameStats().drawCalls;
  const Image before = window_->readPixels();
  const float wallFront = 2.0f - 0.15f;
  // Two rows of six: the remainder picks the column, the quotient the row. Mark 7 is column 1 of
  // row 1, at x = -1.5 + 0.3 + 0.1 = -1.1 and y = 0.8 + 0.45 = 1.25.
  for (int i = 0; i < 12; ++i)
    pool.place({-1.5f + 0.3f * static_cast<float>(i % 6) + 0.1f * static_cast<float>(i / 6),
                0.8f + 0.45f * static_cast<float>(i / 6), wallFront},
               {0, 0, -1});
  // One on the ground too.
  pool.place({0.5f, 0.0f, 0.5f}, {0, 1, 0});
  engine().runFrame();
  const Image after = window_->readPixels();
  save("decals_on_wall");
  EXPECT_EQ(window_->frameStats().drawCalls, callsBefore + 1);
  // This is the centre of mark 1 (x = -1.5 + 0.3). The camera has not moved between the pictures,
  // so one screen position serves for both.
  const glm::vec3 hole = Camera::main()->worldToScreenPoint({-1.2f, 0.8f, wallFront});
  const glm::ivec3 wall = test::pixel(before, static_cast<int>(hole.x), static_cast<int>(hole.y));
  const glm::ivec3 dark = test::pixel(after, static_cast<int>(hole.x), static_cast<int>(hole.y));
  EXPECT_LT(dark.x + dark.y + dark.z, (wall.x + wall.y + wall.z) / 3) << "the hole's centre is dark";
  EXPECT_GT(differingPixels(before, after), 12 * 40);
  // Close up, to look at.
  Camera::main()->transform().setPosition({-0.9f, 1.1f, wallFront - 1.2f});
  Camera::main()->transform().lookAt({-0.9f, 1.0f, wallFront});
  engine().runFrame();
  save("decals_close");
}

TEST_F(EffectsWindowTest, TrailAndSmokeFollowAMovingRocket) {
  GameObject& rocket = engine().createObject("Rocket");
  rocket.transform().setPosition({-2.5f, 1.0f, 0.5f});
  TrailRenderer& trail = rocket.addComponent<TrailRenderer>();
  trail.time = 1.0f;
  trail.startWidth = 0.25f;
  trail.endWidth = 0.05f;
  trail.startColor = Color(0.9f, 0.9f, 0.9f, 0.9f);
  trail.endColor = Color(0.6f, 0.6f, 0.6f, 0.0f);
  engine().runFrame();
  // Taken with the trail already attached but the rocket not yet moved and no exhaust added, so
  // the later difference comes from the trail and the smoke.
  const Image before = window_->readPixels();
  GameObject& exhaust = rocket.createChild("Exhaust");  // smoke pours out of the back
  // A local rotation facing the rocket's own -z, so the exhaust keeps pointing backwards as the
  // rocket turns.
  exhaust.transform().localRotation = lookRotation({0, 0, -1});
  addEffect(exhaust, "rocket_smoke");
  // Includes both ends, so t runs from 0 to 1 in 41 frames. The path crosses from x = -2.5 to 2.5
  // and peaks at height 1.8 when i = 20.
  for (int i = 0; i <= 40; ++i) {
    const float t = static_cast<float>(i) / 40.0f;
    rocket.transform().setPosition({-2.5f + 5.0f * t, 1.0f + std::sin(t * 3.14159f) * 0.8f, 0.5f});
    // The nose follows the slope of the path: the derivative of the height, 0.8 * pi * cos(pi *
    // t), over the 5 units travelled in x. It climbs by about 0.5 at the start and is level at t =
    // 0.5.
    rocket.transform().setRotation(lookRotation({1, std::cos(t * 3.14159f) * 0.8f * 3.14159f / 5.0f, 0}));
    engine().runFrame();
  }
  save("rocket_trail");
  EXPECT_GT(trail.points().size(), 10u);
  EXPECT_GT(differingPixels(before, window_->readPixels()), 1500);
}

// A column of smoke behind a post: drawn at half resolution and laid over the view it looks like
// the same smoke drawn at full resolution, and the post in front still hides what is behind it.
TEST_F(EffectsWindowTest, HalfResolutionSmokeMatchesFullResolutionAndStaysBehindWhatIsInFront) {
  GameObject& post = engine().createObject("Post");
  post.transform().setPosition({0, 1.0f, -0.5f});
  auto& p = post.addComponent<MeshRenderer>();
  p.mesh = Mesh::box({0.3f, 2.0f, 0.3f});
  p.material.color = Color(0.2f, 0.25f, 0.6f);
  engine().runFrame();
  // The post is already in this picture, so what differs from it later is the smoke.
  const Image bare = window_->readPixels();
  const int bareCalls = window_->frameStats().drawCalls;
  GameObject& column = engine().createObject("Smoke");
  column.transform().setPosition({0, 0.2f, 0.8f});
  // Turns the column's forward axis straight up. The second vector is needed because a vertical up
  // direction would be parallel to it.
  column.transform().setRotation(lookRotation({0, 1, 0}, {0, 0, 1}));
  ParticleSettings smoke;
  smoke.looping = true;
  smoke.rate = 60;
  smoke.lifetime = {2.0f, 3.0f};
  smoke.speed = {0.4f, 0.8f};
  smoke.size = {0.4f, 0.8f};
  smoke.rotation = {0, 360};
  smoke.color = Color(0.3f, 0.3f, 0.3f);
  smoke.colorOverLife.keys = {{0, Color(1, 1, 1, 0)}, {0.1f, Color(1, 1, 1, 0.7f)}, {1, Color(1, 1, 1, 0)}};
  smoke.sizeOverLife.keys = {{0, 0.5f}, {1, 2.0f}};
  smoke.angle = 15;
  smoke.radius = 0.3f;
  smoke.look = ParticleLook::Smoke;
  auto& system = column.addComponent<ParticleSystem>();
  system.randomSeed = 7;
  system.settings = smoke;
  // At 60 frames a second this is 2.5 s, within the range of lifetimes, so the column has had time
  // to build up.
  engine().runFrames(150);
  const int halfCalls = window_->frameStats().drawCalls;
  const Image half = window_->readPixels();
  save("smoke_half_resolution");
  window_->setHalfResolutionEffects(false);
  // A single frame separates the two pictures, so the smoke has hardly moved. More frames here
  // would count its motion as a difference between the resolutions.
  engine().runFrame();
  const int fullCalls = window_->frameStats().drawCalls;
  const Image full = window_->readPixels();
  save("smoke_full_resolution");
  EXPECT_EQ(fullCalls, bareCalls + 1) << "the sprites in one draw";
  EXPECT_GT(halfCalls, fullCalls) << "the half-resolution buffer is drawn and laid over";
  const int smokePixels = differingPixels(bare, full);
  EXPECT_GT(smokePixels, 3000);
  // The limit scales with the smoke: if it covers 5000 pixels, fewer than 500 may differ.
  EXPECT_LT(differingPixels(half, full), smokePixels / 10) << "the same smoke, softer at its edges";
  // The post's middle (in front of the smoke) shows no smoke in either picture.
  const glm::vec3 mid = Camera::main()->worldToScreenPoint({0, 1.2f, -0.65f});
  for (const Image* img : {&half, &full}) {
    const glm::ivec3 a = test::pixel(bare, static_cast<int>(mid.x), static_cast<int>(mid.y));
    const glm::ivec3 b = test::pixel(*img, static_cast<int>(mid.x), static_cast<int>(mid.y));
    EXPECT_LE(std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z), 6);
  }
}

}  // namespace
}  // namespace ql
