// The mannequin player in a real window (under xvfb-run), seen from the side: halfway up a
// ledge it climbs, lying as a ragdoll after a long fall, and getting up from there. The pictures are kept in the build
// folder (artifacts/player/) for people to look at; the test checks the body is drawn where its
// chest bone is.
#include <gtest/gtest.h>

#include <filesystem>

#include "build_config.h"
#include "gameplay/helpers/scene_helpers.h"
#include "gameplay/mannequin_player.h"
#include "gameplay/player/ragdoll_helper.h"
#include "platform/render.h"
#include "platform/web.h"
#include "support/frontend_fixture.h"
#include "support/window.h"

using namespace quillon;

namespace {

namespace fs = std::filesystem;

constexpr int kW = 960, kH = 540;

class PlayerMovesWindowTest : public ql::test::FrontendTest {
 protected:
  void SetUp() override {
    ql::test::openTestWindow(*frontend_, kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    dir_ = fs::path(QUILLON_BINARY_DIR) / "artifacts" / "player";
    fs::create_directories(dir_);
    emptyScene();
    ql::renderSettings().fog = false;
    solid("Ground", {0, -0.5f, 0}, {30, 1, 30}, ql::Color::rgb8(120, 128, 120));
    // A ledge 1.6 high ahead of the player (+Z), tagged for climbing.
    solid("Ledge", {0, 0.8f, 0.85f}, {3, 1.6f, 1}, ql::Color::rgb8(150, 120, 90)).setTag("Climbable");
    ql::GameObject& cam = engine().createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({-4.2f, 1.6f, 0.6f});  // from the character's left
    cam.transform().lookAt({0, 1.0f, 0.6f});
    camera_ = &cam.addComponent<ql::Camera>();
    camera_->backgroundColor = ql::Color::rgb8(70, 82, 100);
    ql::GameObject& sun = engine().createObject("Sun");
    sun.transform().setEulerAngles({45, 60, 0});
    sun.addComponent<ql::Light>();
    const ql::test::MannequinPlayer m = ql::test::addMannequinPlayer(engine());
    player_ = m.player;
    animator_ = m.animator;
    engine().runFrames(30);
  }
  void TearDown() override { frontend_.reset(); }

  ql::GameObject& solid(const char* name, glm::vec3 at, glm::vec3 size, ql::Color color) {
    ql::GameObject& o = engine().createObject(name);
    o.transform().setPosition(at);
    o.addComponent<ql::BoxCollider>().size = size;
    auto& r = o.addComponent<ql::MeshRenderer>();
    r.mesh = ql::Mesh::box(size);
    r.material.color = color;
    return o;
  }
  void keys(const std::string& script) { frontend_->input().setScript(ql::InputScript::parse(script, "keys")); }
  // Writes the window's picture and reads it back.
  ql::Image shoot(const char* name) {
    engine().runFrames(1);
    const fs::path path = dir_ / name;
    std::string error;
    EXPECT_TRUE(frontend_->window()->screenshot(path.string(), &error)) << error;
    std::string bytes;
    ql::Image image;
    EXPECT_TRUE(ql::readFile(path.string(), bytes));
    EXPECT_TRUE(ql::decodeImage(bytes, image, &error)) << error;
    return image;
  }
  // Whether the character's blue shirt shows around where its chest bone is (sky, ground and
  // ledge are grey, blue-grey and brown).
  bool bodyDrawn(const ql::Image& img) {
    ql::Transform* chest = animator_->boneTransform("Chest");
    if (!chest) return false;
    const glm::vec3 s = camera_->worldToScreenPoint(chest->position());
    int shirt = 0;
    for (int dy = -30; dy <= 30; dy += 3)
      for (int dx = -30; dx <= 30; dx += 3) {
        const int x = static_cast<int>(s.x) + dx, y = static_cast<int>(s.y) + dy;
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
        const glm::ivec3 c = ql::test::pixel(img, x, y);
        if (c.b > 120 && c.b > c.r + 60) ++shirt;
      }
    return shirt >= 5;
  }

  fs::path dir_;
  ql::Camera* camera_ = nullptr;
  PlayerBehaviour* player_ = nullptr;
  ql::Animator* animator_ = nullptr;
};

TEST_F(PlayerMovesWindowTest, ClimbingRagdolledAndGettingUp) {
  if (!player_) return;
  keys("0 press Space\n");
  ASSERT_TRUE(engine().runUntil([&] { return player_->climber().pathMaker->state == 1; }, 2)) << "no climb";
  engine().runFrames(15);  // hanging on, pulling up
  ASSERT_TRUE(player_->climber().pathMaker->play);
  const ql::Image climbing = shoot("climbing.png");
  EXPECT_TRUE(bodyDrawn(climbing));

  ASSERT_TRUE(engine().runUntil([&] { return animator_->currentStateInfo(0).isName("Grounded"); }, 4));
  engine().runFrames(30);  // standing on the ledge
  player_->transform().setPosition({0, 14, -1.5f});
  player_->rb->setVelocity(glm::vec3(0.0f));
  ASSERT_TRUE(engine().runUntil([&] { return player_->ragdolled(); }, 3));
  engine().runFrames(180);
  const ql::Image ragdolled = shoot("ragdolled.png");
  EXPECT_TRUE(bodyDrawn(ragdolled));
  EXPECT_LT(animator_->boneTransform("Head")->position().y, 0.6f) << "lying on the ground";

  // Jump gets up where the body lies: the get-up clip a second in.
  const glm::vec3 lying = player_->hips()->transform().position();
  keys("0 press Space\n");
  ASSERT_TRUE(
      engine().runUntil([&] { return player_->ragdollh->state == RagdollHelper::RagdollState::blendToAnim; }, 0.2));
  engine().runFor(1.0);
  const ql::Image gettingUp = shoot("getting_up.png");
  EXPECT_TRUE(bodyDrawn(gettingUp));
  const glm::vec3 hips = player_->hips()->transform().position();
  EXPECT_LT(glm::distance(glm::vec2(hips.x, hips.z), glm::vec2(lying.x, lying.z)), 0.6f);
}

}  // namespace
