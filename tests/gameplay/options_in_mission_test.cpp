// The options screen from the pause panel, headless: it takes the panel's place and gives it
// back on Back and on Escape without resuming, and a change reaches the running mission at once
// (the player's aim mode, the on-screen controls, the pointer capture).
#include <gtest/gtest.h>

#include "content/mission_input.h"
#include "content/options_screen.h"
#include "content/player_settings.h"
#include "gameplay/input/controller.h"
#include "gameplay_fixture.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "support/temp_dir.h"

using namespace quillon;

namespace ql::test {
namespace {

class OptionsInMissionTest : public GameplayTest {
 protected:
  OptionsInMissionTest() : dir_("options-mission") {
    settings().clear();
    quillon::setSettingsFile((dir_ / "quillon.toml").string());
    quillon::applyPlayerSettings(quillon::readPlayerSettings());
  }
  ~OptionsInMissionTest() override {
    settings().clear();
    quillon::setSettingsFile("");
    quillon::applyPlayerSettings(quillon::PlayerSettings());
  }
  void pausedInPlay() {
    toPlay();
    engine().runFor(1.0);
    tapKey(KeyCode::Escape);
    ASSERT_TRUE(visible("Pausedpanel"));
  }
  void tapKey(KeyCode k) {
    Input::feedKey(k, true);
    engine().runFrame();
    Input::feedKey(k, false);
    engine().runFrame();
  }
  Controller& controller() { return *engine().find(quillon::kPlayerObject)->getComponent<Controller>(); }
  TempDir dir_;
};

TEST_F(OptionsInMissionTest, TheScreenTakesThePausePanelsPlaceUntilBackOrEscape) {
  pausedInPlay();
  ASSERT_TRUE(ui::click("Options"));
  engine().runFrame();
  EXPECT_TRUE(visible("OptionsPanel"));
  EXPECT_FALSE(visible("Pausedpanel"));
  EXPECT_EQ(engine().timeScale(), 0.0);
  ASSERT_TRUE(ui::click("OptionsBack"));
  engine().runFrame();
  EXPECT_FALSE(visible("OptionsPanel"));
  EXPECT_TRUE(visible("Pausedpanel"));
  EXPECT_EQ(engine().timeScale(), 0.0);

  // Escape leaves the screen for the pause panel; the game stays paused until the next one.
  ASSERT_TRUE(ui::click("Options"));
  engine().runFrame();
  tapKey(KeyCode::Escape);
  EXPECT_FALSE(visible("OptionsPanel"));
  EXPECT_TRUE(visible("Pausedpanel"));
  EXPECT_EQ(engine().timeScale(), 0.0);
  tapKey(KeyCode::Escape);
  EXPECT_FALSE(visible("Pausedpanel"));
  EXPECT_TRUE(visible("InGameUI"));
  // Back in play, unless the pause's interstitial has come up over it meanwhile and holds it.
  const quillon::MissionInput& pc = quillon::MissionInput::instance.checked();
  EXPECT_TRUE(pc.heldByAd() || engine().timeScale() == 1.0) << engine().timeScale();
  EXPECT_TRUE(pc.heldByAd() || pc.playing());
}

TEST_F(OptionsInMissionTest, ChangesReachTheRunningMissionAtOnce) {
  pausedInPlay();
  ASSERT_TRUE(ui::click("Options"));
  engine().runFrame();
  EXPECT_EQ(controller().aimMode, Controller::AimMode::Hold);
  ASSERT_TRUE(ui::click("AimToggleMore"));
  EXPECT_EQ(controller().aimMode, Controller::AimMode::Toggle);

  quillon::MissionInput& pc = quillon::MissionInput::instance.checked();
  EXPECT_FALSE(pc.touchControlsShown());
  ASSERT_TRUE(ui::click("TouchControlsMore"));  // auto -> always
  EXPECT_EQ(pc.touchControls, quillon::TouchControlsMode::Always);
  EXPECT_TRUE(pc.touchControlsShown());
  ASSERT_TRUE(ui::click("TouchControlsMore"));  // always -> never
  EXPECT_FALSE(pc.touchControlsShown());

  EXPECT_TRUE(pc.mouseCapture);
  ASSERT_TRUE(ui::click("MouseCaptureLess"));
  EXPECT_FALSE(pc.mouseCapture);

  // A rebound key drives its control in the mission: Reload on T.
  ASSERT_TRUE(ui::click("KeysTab"));
  ASSERT_TRUE(ui::click("ReloadKey"));
  engine().runFrame();
  tapKey(KeyCode::T);
  ASSERT_TRUE(ui::click("OptionsBack"));
  engine().runFrames(2);
  tapKey(KeyCode::Escape);  // back in play
  ASSERT_EQ(engine().timeScale(), 1.0);
  Input::feedKey(KeyCode::T, true);
  engine().runFrame();
  EXPECT_TRUE(TouchControls::getButton("Reload"));
  Input::feedKey(KeyCode::T, false);
  Input::feedKey(KeyCode::R, true);
  engine().runFrame();
  engine().runFrame();
  EXPECT_FALSE(TouchControls::getButton("Reload"));
  Input::feedKey(KeyCode::R, false);
}

}  // namespace
}  // namespace ql::test
