// The options screen in a real window (under xvfb-run) with clicks and keys through SDL's event
// queue: the menu's Options button opens it, a click on a control changes the setting, which
// the settings file and the applied value show (fullscreen switching the window), and a key pressed after a click on an action
// rebinds it. Pictures of both pages are kept in the build folder (artifacts/menus/).
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>

#include "build_config.h"
#include "content/options_screen.h"
#include "content/player_settings.h"
#include "menus/menu_fixture.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "support/temp_dir.h"
#include "support/window.h"

using namespace quillon;

namespace ql::test {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 1280, kH = 720;

class OptionsWindowTest : public MenuTest {
 protected:
  OptionsWindowTest() : dir_("options-window") {}
  void SetUp() override {
    openTestWindow(*frontend_, kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    settings().clear();
    quillon::setSettingsFile((dir_ / "quillon.toml").string());
    quillon::applyPlayerSettings(quillon::readPlayerSettings());
    shots_ = fs::path(QUILLON_BINARY_DIR) / "artifacts" / "menus";
    fs::create_directories(shots_);
  }
  void TearDown() override {
    settings().clear();
    quillon::setSettingsFile("");
    quillon::applyPlayerSettings(quillon::PlayerSettings());
    frontend_.reset();
  }
  glm::vec2 centerOf(const char* name) { return object(name).getComponent<RectTransform>()->screenRect().center(); }
  // A real click on the object's centre, then frames for it to arrive and act.
  void clickOn(const char* name) {
    pushMouseClick(centerOf(name));
    engine().runFrames(3);
  }
  static void pushKey(SDL_Keycode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = key;
      ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
  }
  Settings stored() {
    Settings s;
    s.loadFile((dir_ / "quillon.toml").string());
    return s;
  }
  void shot(const char* name) {
    engine().runFrames(2);
    std::string error;
    EXPECT_TRUE(frontend_->window()->screenshot((shots_ / name).string(), &error)) << error;
  }
  TempDir dir_;
  fs::path shots_;
};

TEST_F(OptionsWindowTest, AClickOnOptionsThenOnAControlStoresAndAppliesTheSetting) {
  openMenu();
  engine().runFrames(2);
  clickOn("Options");
  ASSERT_TRUE(visible("OptionsPanel"));
  shot("options_general.png");

  clickOn("MasterVolumeLess");
  clickOn("MasterVolumeLess");
  EXPECT_EQ(ui::findText("MasterVolumeValue")->text, "80%");
  EXPECT_DOUBLE_EQ(stored().getDouble("audio.master", 0), 0.8);
  EXPECT_FLOAT_EQ(quillon::appliedPlayerSettings().masterVolume, 0.8f);

  clickOn("InvertYMore");
  EXPECT_TRUE(stored().getBool("input.invert_y", false));
  EXPECT_TRUE(Input::invertY());

  // Fullscreen switches the window at once, and back.
  clickOn("FullscreenMore");
  EXPECT_TRUE(frontend_->window()->fullscreen());
  EXPECT_TRUE(stored().getBool("window.fullscreen", false));
  clickOn("FullscreenMore");
  EXPECT_FALSE(frontend_->window()->fullscreen());
  EXPECT_FALSE(stored().getBool("window.fullscreen", true));

  // The keys page: a click on an action, then a key, binds it (the click itself binds nothing).
  clickOn("KeysTab");
  ASSERT_TRUE(visible("KeysPage"));
  shot("options_keys.png");
  clickOn("JumpKey");
  ASSERT_TRUE(visible("KeyPrompt"));
  shot("options_key_prompt.png");
  pushKey(SDLK_j);
  engine().runFrames(3);
  EXPECT_FALSE(visible("KeyPrompt"));
  EXPECT_EQ(stored().getString("input.keys.Jump"), "J");

  // Escape through the window closes the screen and the menu stays as it was.
  pushKey(SDLK_ESCAPE);
  engine().runFrames(3);
  EXPECT_FALSE(visible("OptionsPanel"));
  EXPECT_FALSE(visible("ExitPanel"));
  EXPECT_TRUE(visible("MainMenuPanel"));
  shot("main_menu_with_options.png");
}

}  // namespace
}  // namespace ql::test
