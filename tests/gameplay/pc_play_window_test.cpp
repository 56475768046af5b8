// The mission scene in a real window (under xvfb-run) with events through SDL's queue, as the
// window system delivers them: the pointer captured once play starts and mouse motion turning
// the camera with no button held, Escape pausing (time stands, the picture holds) and resuming,
// the pointer free on the pause panel and in the menu. Pictures of the points are kept in the
// build folder (artifacts/pc/) for people to look at.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <filesystem>

#include "build_config.h"
#include "content/enemies.h"
#include "content/mission_input.h"
#include "content/missions.h"
#include "content/player_settings.h"
#include "gameplay/camera/camera_behaviour.h"
#include "gameplay/health/health_manager.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay_fixture.h"
#include "platform/input.h"
#include "platform/render.h"
#include "support/window.h"

using namespace quillon;

namespace ql::test {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 960, kH = 540;

class PcPlayWindowTest : public GameplayTest {
 protected:
  void SetUp() override {
    openTestWindow(*frontend_, kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    dir_ = fs::path(QUILLON_BINARY_DIR) / "artifacts" / "pc";
    fs::create_directories(dir_);
  }
  void TearDown() override { frontend_.reset(); }

  Window& window() { return *frontend_->window(); }
  CameraBehaviour& cameraBehaviour() { return *engine().find(quillon::kPlayerObject)->getComponent<CameraBehaviour>(); }
  static void pushKey(SDL_Keycode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = key;
      ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
  }
  static void pushMotion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = kW / 2;
    e.motion.y = kH / 2;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Raises the window and gives it the focus, then runs until the mission captures the pointer
  // (up to 3 s). Test programs share one display: another one's window may take the focus
  // meanwhile, and a window without the focus rightly holds no capture.
  bool waitForCapture() {
    if (SDL_Window* w = SDL_GL_GetCurrentWindow()) {
      SDL_RaiseWindow(w);
      SDL_SetWindowInputFocus(w);
    }
    return engine().runUntil([&] { return window().mouseCaptured(); }, 3.0);
  }
  void shot(const char* name) {
    std::string error;
    EXPECT_TRUE(window().screenshot((dir_ / name).string(), &error)) << error;
  }
  fs::path dir_;
};

TEST_F(PcPlayWindowTest, ThePointerIsCapturedInPlayAndEscapePausesWithThePictureHeld) {
  toStatement();
  engine().runFrames(2);
  EXPECT_FALSE(window().mouseCaptured()) << "free on the statement";
  ASSERT_TRUE(ui::click("StartGamePlay"));
  // (Test programs share one display: another one's window may hold the focus or the pointer
  // for a moment; the capture is asked for again each second.)
  if (!waitForCapture() && !window().hasFocus()) GTEST_SKIP() << "another window on the display has the focus";
  ASSERT_TRUE(window().mouseCaptured()) << "captured in play";
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
  shot("in_play.png");

  // Mouse motion alone turns the camera: right and up.
  const float yaw0 = cameraBehaviour().camAngleX, pitch0 = cameraBehaviour().camAngleZ;
  pushMotion(120, -40);
  engine().runFrames(3);
  EXPECT_GT(cameraBehaviour().camAngleX, yaw0 + 5.0f);
  EXPECT_LT(cameraBehaviour().camAngleZ, pitch0);
  // A left click on the view is a shot, not a press on the look pad (which would turn too).
  const float yaw1 = cameraBehaviour().camAngleX;
  pushMouseClick({kW * 0.8f, kH * 0.5f});
  engine().runFrames(3);
  EXPECT_EQ(cameraBehaviour().camAngleX, yaw1);

  // Escape: the pause panel, time stands still, the pointer is free, the picture holds.
  pushKey(SDLK_ESCAPE);
  engine().runFrames(3);
  EXPECT_TRUE(visible("Pausedpanel"));
  EXPECT_EQ(engine().timeScale(), 0.0);
  EXPECT_FALSE(window().mouseCaptured());
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
  // (The ad-loading overlay's bar runs on real time over the panel: the picture is compared once
  // it is gone.)
  ASSERT_TRUE(engine().runUntil([&] { return !engine().find("AdLoading(Clone)"); }, 5.0))
      << "the ad-loading overlay stays";
  engine().runFrames(2);
  const Image a = window().readPixels();
  engine().runFrames(20);
  const Image b = window().readPixels();
  int differ = 0, minX = kW, maxX = 0, minY = kH, maxY = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (pixel(a, x, y) != pixel(b, x, y)) {
        ++differ;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  EXPECT_EQ(differ, 0) << "the paused picture moved in " << minX << "," << minY << " to " << maxX << "," << maxY;
  shot("paused.png");

  // Escape again: back in play, captured again.
  pushKey(SDLK_ESCAPE);
  engine().runFrames(3);
  EXPECT_FALSE(visible("Pausedpanel"));
  EXPECT_EQ(engine().timeScale(), 1.0);
  if (!waitForCapture() && !window().hasFocus()) GTEST_SKIP() << "another window on the display has the focus";
  EXPECT_TRUE(window().mouseCaptured());

  // The menu frees it.
  engine().loadSceneNow(quillon::kMainMenuScene);
  engine().runFrames(2);
  EXPECT_FALSE(window().mouseCaptured());
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
}

// Pictures of the hit feedback for people to look at: the marker on a hit, the enemy fallen on
// its rig, the hurt flash with the arrow toward an attacker on the right.
TEST_F(PcPlayWindowTest, HitMarkerRagdollAndHurtPictures) {
  toPlay();
  PlayerBehaviour& p = *engine().find(quillon::kPlayerObject)->getComponent<PlayerBehaviour>();
  ASSERT_TRUE(engine().runUntil([&] { return p.inventory().equippedWeapon; }, 2.0));
  engine().runFor(1.0);
  quillon::setEnemyDamageScale(0.0f);
  const Transform& cam = Camera::main()->transform();
  glm::vec3 ahead = cam.forward();
  ahead.y = 0;
  GameObject& enemy = engine().instantiate(quillon::enemyTemplate(quillon::enemyKinds().front(), 1),
                                           p.transform().position() + glm::normalize(ahead) * 6.0f);
  HealthManager& health = *enemy.getComponent<HealthManager>();
  TouchControls::setButtonHeld("Aim", true, 77);
  ASSERT_TRUE(engine().runUntil(
      [&] {
        TouchControls::setButtonHeld("Fire", p.aim, 77);
        return health.health < health.Health;
      },
      5.0));
  TouchControls::setButtonHeld("Fire", false, 77);
  engine().runFrame();
  shot("hit_marker.png");
  ASSERT_TRUE(engine().runUntil(
      [&] {
        TouchControls::setButtonHeld("Fire", p.aim, 77);
        return health.CallDead();
      },
      15.0));
  TouchControls::setButtonHeld("Fire", false, 77);
  TouchControls::setButtonHeld("Aim", false, 77);
  engine().runFor(1.5);
  shot("ragdoll.png");
  glm::vec3 right = cam.right();
  right.y = 0;
  p.DamageFrom(5.0f, p.transform().position() + glm::normalize(right) * 5.0f);
  engine().runFrames(2);
  shot("hurt.png");
  quillon::setEnemyDamageScale(1.0f);
}

// The player backed against a wall: the camera rises over the head instead of pushing into it,
// and the picture (artifacts/pc/backed_to_wall.png) shows the view over the shoulder, not a
// head filling the screen.
TEST_F(PcPlayWindowTest, BackedAgainstAWallTheCameraRisesOverTheHead) {
  toPlay();
  GameObject& player = *engine().find(quillon::kPlayerObject);
  const Transform& cam = Camera::main()->transform();
  glm::vec3 back = -cam.forward();
  back.y = 0;
  back = glm::normalize(back);
  GameObject& wall = engine().createObject("WallBehind");
  wall.transform().setPosition(player.transform().position() + back * 0.55f + glm::vec3(0, 2.0f, 0));
  wall.transform().setRotation(glm::quatLookAt(back, glm::vec3(0, 1, 0)));
  wall.addComponent<BoxCollider>().size = {8, 4, 0.2f};
  MeshRenderer& r = wall.addComponent<MeshRenderer>();
  r.mesh = Mesh::box({8, 4, 0.2f});
  r.material.color = Color::rgb8(120, 110, 100);
  engine().runFor(1.0);
  EXPECT_FALSE(cameraBehaviour().characterHidden()) << "the body shows: the camera found room above";
  EXPECT_GT(cam.localPosition.y, 0.3f) << "risen over the head";
  shot("backed_to_wall.png");
}

TEST_F(PcPlayWindowTest, WithCaptureOffThePointerStaysFree) {
  quillon::PlayerSettings s;
  s.mouseCapture = false;
  quillon::applyPlayerSettings(s);
  toPlay();
  engine().runFrames(10);
  EXPECT_FALSE(window().mouseCaptured());
}

}  // namespace
}  // namespace ql::test
