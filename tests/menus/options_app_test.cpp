// The options screen in the whole app, headless: a change made on the screen lands in the data
// folder's quillon.toml, the user's own lines stay, and the next start reads it back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "content/player_settings.h"
#include "menus/fps_display.h"
#include "platform/settings.h"
#include "support/app_fixture.h"

using namespace quillon;

namespace {

class OptionsAppTest : public ql::test::AppTest {
 protected:
  OptionsAppTest() : AppTest("options-app") {}
  std::string file() {
    std::ifstream in(dir / "quillon.toml");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(OptionsAppTest, AChangeOnTheScreenIsWrittenToTheSettingsFileAndReadAtTheNextStart) {
  {
    std::ofstream out(dir / "quillon.toml");
    out << "# my settings\n[audio]\nmusic = 0.5 # quiet\n";
  }
  start();
  ASSERT_TRUE(ql::ui::click("Options"));
  engine().runFrame();
  ASSERT_TRUE(ql::ui::click("MasterVolumeLess"));
  ASSERT_TRUE(ql::ui::click("FrameRateMore"));
  EXPECT_NE(FPSDisplay::placed(engine()), nullptr);
  EXPECT_EQ(file(), "# my settings\n[audio]\nmusic = 0.5 # quiet\nmaster = 0.9\n\n[window]\nshow_fps = true\n");

  stop();
  start();
  EXPECT_FLOAT_EQ(quillon::appliedPlayerSettings().masterVolume, 0.9f);
  EXPECT_FLOAT_EQ(quillon::appliedPlayerSettings().musicVolume, 0.5f);
  EXPECT_NE(FPSDisplay::placed(engine()), nullptr) << "window.show_fps places the display at start";
  ASSERT_TRUE(ql::ui::click("Options"));
  engine().runFrame();
  EXPECT_EQ(ql::ui::findText("MasterVolumeValue")->text, "90%");
}

}  // namespace
