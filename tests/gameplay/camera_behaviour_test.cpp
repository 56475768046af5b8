// CameraBehaviour on its rig, headless on the virtual clock: the wall behind the pivot, the
// pitch limit while aiming, the shoulder swap and the blocked shoulders.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gameplay/camera/camera_behaviour.h"
#include "gameplay/input/controller.h"
#include "gameplay/player/player_behaviour.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

using namespace quillon;

namespace {

using ql::KeyCode;

class CameraTest : public ql::test::EngineTest {
 protected:
  CameraTest() {
    ql::Screen::setSize(1280, 720);
    input_ = std::make_unique<ql::InputSystem>(engine());
    ui_ = std::make_unique<ql::UiSystem>(engine());
    emptyScene();
    // A character without a body (it stands still) and its rig; the pivot sits 2.5 above the
    // feet at the origin (hips 1 up, the rig 1.5 above them).
    ql::GameObject& o = engine().createObject("Player");
    Controller& k = o.addComponent<Controller>();
    k.SwitchAimSideKey = {KeyCode::Q, "SwitchAimSide"};
    k.applyBindings();
    player_ = &o.addComponent<PlayerBehaviour>();
    camera_ = &o.addComponent<CameraBehaviour>();
    ql::Transform* parent = &o.transform();
    for (const char* name : {kCameraRigObject, "Yaw", "Pitch", "Camera"}) {
      ql::GameObject& c = engine().createObject(name);
      c.transform().setParent(parent, false);
      parent = &c.transform();
    }
    cam_ = parent;
  }
  ~CameraTest() override {
    ui_.reset();
    input_.reset();
  }

  void box(glm::vec3 at, glm::vec3 size) {
    ql::GameObject& b = engine().createObject("Box");
    b.transform().setPosition(at);
    b.addComponent<ql::BoxCollider>().size = size;
    boxes_.push_back(&b);
  }
  void clearBoxes() {
    for (ql::GameObject* b : boxes_) ql::destroy(*b);
    boxes_.clear();
  }
  // Blocks the shoulder probe of one side (x < 0: left), clear of the straight-back cast.
  void blockShoulder(float side) { box({0.6f * side, 2.5f, -0.7f}, {0.4f, 1.0f, 0.4f}); }

  std::unique_ptr<ql::InputSystem> input_;
  std::unique_ptr<ql::UiSystem> ui_;
  PlayerBehaviour* player_ = nullptr;
  CameraBehaviour* camera_ = nullptr;
  ql::Transform* cam_ = nullptr;
  std::vector<ql::GameObject*> boxes_;
};

TEST_F(CameraTest, FreeCameraSitsBehindTheRightShoulder) {
  engine().runFrames(120);
  EXPECT_TRUE(camera_->aimIsRightSide);
  EXPECT_NEAR(cam_->localPosition.x, 0.5f, 0.01f);
  EXPECT_NEAR(cam_->localPosition.z, -2.0f, 0.01f);
  EXPECT_NEAR(player_->cameraParent->transform().position().y, 2.5f, 1e-4f);
}

TEST_F(CameraTest, WallBehindThePivotPullsTheCameraInAtOnce) {
  struct Case {
    float gap;  // from the pivot to the wall's face
    bool aim;   // takes 0.3 off the distance
    float distance;
  } cases[] = {{0.5f, false, 0.5f}, {0.8f, true, 0.5f}, {0.3f, true, 0.1f}};  // never nearer than 0.1
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    player_->aim = c.aim;
    box({0, 2.5f, -c.gap - 0.05f}, {3, 3, 0.1f});
    engine().runFrames(2);  // one frame at factor 100 gets there
    EXPECT_NEAR(cam_->localPosition.x, 0.0f, 0.02f);
    EXPECT_NEAR(cam_->localPosition.z, 0.3f - c.distance, 0.02f);
    EXPECT_NEAR(camera_->currentCamDistance, c.distance, 0.02f);
    clearBoxes();
    engine().runFrames(1);
  }
}

TEST_F(CameraTest, AimingLowersThePitchLimitGradually) {
  engine().runFrames(1);
  camera_->camAngleZ = 89.0f;
  player_->aim = true;
  engine().runFrames(1);
  EXPECT_GT(camera_->downClamp, 80.0f);
  EXPECT_LT(camera_->downClamp, 89.0f);
  EXPECT_FLOAT_EQ(camera_->camAngleZ, camera_->downClamp);
  engine().runFrames(120);
  EXPECT_NEAR(camera_->downClamp, 70.0f, 0.1f);
  EXPECT_NEAR(camera_->camAngleZ, 70.0f, 0.1f);
  player_->aim = false;
  engine().runFrames(120);
  EXPECT_NEAR(camera_->downClamp, 89.0f, 0.1f);
}

TEST_F(CameraTest, SwapKeyIsRefusedWhileTheOtherShoulderIsBlocked) {
  engine().runFrames(1);
  blockShoulder(-1);
  input_->setScript(ql::InputScript::parse("0 press Q\n", "q"));
  engine().runFrames(10);
  EXPECT_TRUE(camera_->oppositeSideCollision);
  EXPECT_TRUE(camera_->aimIsRightSide);
  EXPECT_FLOAT_EQ(camera_->cameraOffset.x, 0.5f);
  clearBoxes();
  engine().runFrames(2);
  EXPECT_FALSE(camera_->oppositeSideCollision);
  input_->setScript(ql::InputScript::parse("0 press Q\n", "q"));
  engine().runFrames(60);
  EXPECT_FALSE(camera_->aimIsRightSide);
  EXPECT_FLOAT_EQ(camera_->originalSide, -0.5f);
  EXPECT_NEAR(cam_->localPosition.x, -0.5f, 0.01f);
}

TEST_F(CameraTest, AimingShoulderMovesAwayFromBlocksAndCentresWhenBothAre) {
  struct Case {
    const char* name;
    float right, left;  // 1 = blocked
    float x;
    bool rightSide;
  } cases[] = {
      {"free", 0, 0, 0.6f, true},
      {"right blocked", 1, 0, -0.6f, false},
      {"both blocked", 1, 1, 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.right > 0) blockShoulder(1);
    if (c.left > 0) blockShoulder(-1);
    player_->aim = true;
    engine().runFrames(90);
    EXPECT_EQ(camera_->aimIsRightSide, c.rightSide);
    EXPECT_NEAR(cam_->localPosition.x, c.x, 0.02f);
    // Aiming ends: back to the player's own shoulder.
    player_->aim = false;
    clearBoxes();
    engine().runFrames(90);
    EXPECT_TRUE(camera_->aimIsRightSide);
    EXPECT_NEAR(cam_->localPosition.x, 0.5f, 0.02f);
  }
}

}  // namespace
