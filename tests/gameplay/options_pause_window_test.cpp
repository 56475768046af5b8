// The pause panel's Options button in a real window (under xvfb-run): a click through SDL's
// queue opens the options screen over the paused mission and Back brings the pause panel back.
// Pictures are kept in the build folder (artifacts/pc/) for people to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "build_config.h"
#include "content/options_screen.h"
#include "content/player_settings.h"
#include "gameplay_fixture.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "support/temp_dir.h"
#include "support/window.h"

namespace ql::test {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 1280, kH = 720;

class OptionsPauseWindowTest : public GameplayTest {
 protected:
  OptionsPauseWindowTest() : dir_("options-pause") {}
  void SetUp() override {
    openTestWindow(*frontend_, kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    settings().clear();
    quillon::setSettingsFile((dir_ / "quillon.toml").string());
    shots_ = fs::path(QUILLON_BINARY_DIR) / "artifacts" / "pc";
    fs::create_directories(shots_);
  }
  void TearDown() override {
    settings().clear();
    quillon::setSettingsFile("");
    quillon::applyPlayerSettings(quillon::PlayerSettings());
    frontend_.reset();
  }
  void clickOn(const char* name) {
    pushMouseClick(engine().find(name)->getComponent<RectTransform>()->screenRect().center());
    engine().runFrames(3);
  }
  void shot(const char* name) {
    engine().runFrames(2);
    std::string error;
    EXPECT_TRUE(frontend_->window()->screenshot((shots_ / name).string(), &error)) << error;
  }
  TempDir dir_;
  fs::path shots_;
};

TEST_F(OptionsPauseWindowTest, OptionsOverThePausedMissionAndBack) {
  toPlay();
  engine().runFor(1.0);
  ASSERT_TRUE(ui::click("OnClickPause"));
  engine().runFrames(2);
  ASSERT_TRUE(visible("Pausedpanel"));
  // The pause's "Loading Ad" overlay goes first.
  ASSERT_TRUE(engine().runUntil([&] { return !engine().find("AdLoading(Clone)"); }, 5.0));
  shot("pause_with_options.png");
  clickOn("Options");
  ASSERT_TRUE(visible("OptionsPanel"));
  EXPECT_FALSE(visible("Pausedpanel"));
  clickOn("EffectsVolumeLess");
  EXPECT_EQ(ui::findText("EffectsVolumeValue")->text, "90%");
  Settings stored;
  stored.loadFile((dir_ / "quillon.toml").string());
  EXPECT_DOUBLE_EQ(stored.getDouble("audio.effects", 0), 0.9);
  shot("options_over_pause.png");
  clickOn("OptionsBack");
  EXPECT_FALSE(visible("OptionsPanel"));
  EXPECT_TRUE(visible("Pausedpanel"));
  EXPECT_EQ(engine().timeScale(), 0.0);
}

}  // namespace
}  // namespace ql::test
