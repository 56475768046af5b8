// Pictures of the main menu under a real display (xvfb-run): the main panel, the level grid and
// the daily-reward calendar, kept in the build folder (artifacts/menus/) for people to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "build_config.h"
#include "menus/menu_fixture.h"
#include "platform/daily_calendar.h"
#include "startup/quillon_ads.h"
#include "support/window.h"

using namespace quillon;

namespace {

namespace fs = std::filesystem;

constexpr int kW = 1280, kH = 720;

class MenuScreenshotTest : public ql::test::MenuTest {
 protected:
  void SetUp() override {
    ql::test::openTestWindow(*frontend_, kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    window = frontend_->window();
    dir = fs::path(QUILLON_BINARY_DIR) / "artifacts" / "menus";
    fs::create_directories(dir);
  }
  // Draws a few frames, writes the picture and reads it back.
  ql::Image shoot(const char* name) {
    engine().runFrames(3);
    const fs::path path = dir / name;
    std::string error;
    EXPECT_TRUE(window->screenshot(path.string(), &error)) << error;
    std::string bytes;
    ql::Image image;
    EXPECT_TRUE(ql::readFile(path.string(), bytes));
    EXPECT_TRUE(ql::decodeImage(bytes, image, &error)) << error;
    return image;
  }
  static glm::ivec3 pixel(const ql::Image& img, glm::vec2 at) {
    const auto i =
        (static_cast<std::size_t>(at.y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(at.x)) * 4;
    return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]};
  }
  glm::vec2 centerOf(const char* name) { return object(name).getComponent<ql::RectTransform>()->screenRect().center(); }

  ql::Window* window = nullptr;
  fs::path dir;
};

TEST_F(MenuScreenshotTest, MainMenuLevelGridAndDailyCalendar) {
  ql::prefs().setInt("Unlocked", 3);
  openMenu();
  const ql::Image menu = shoot("main_menu.png");
  ASSERT_EQ(menu.width, kW);
  ASSERT_EQ(menu.height, kH);
  // The play button is green, the exit button red, the backdrop dark.
  const glm::ivec3 play = pixel(menu, centerOf("Playbtn") + glm::vec2(-120, 0));
  EXPECT_GT(play.y, play.x + 50) << play.x << "," << play.y << "," << play.z;
  const glm::ivec3 exit = pixel(menu, centerOf("ExitBtn") + glm::vec2(-80, 0));
  EXPECT_GT(exit.x, exit.y + 60) << exit.x << "," << exit.y << "," << exit.z;
  const glm::ivec3 backdrop = pixel(menu, {20, kH - 20});
  EXPECT_LT(backdrop.x + backdrop.y + backdrop.z, 150);

  ASSERT_TRUE(ql::ui::click("Playbtn"));
  const ql::Image grid = shoot("level_grid.png");
  // Open levels (0-3) show their button colour; locked ones are dimmed and marked.
  const glm::ivec3 open = pixel(grid, centerOf("Level2") + glm::vec2(0, -40));
  const glm::ivec3 locked = pixel(grid, centerOf("Level7") + glm::vec2(0, -40));
  EXPECT_GT(open.z, 120) << open.x << "," << open.y << "," << open.z;
  EXPECT_NE(open, locked);
  EXPECT_NE(pixel(grid, centerOf("Playbtn")), play) << "the main panel is gone";

  ql::setDayClock(std::make_shared<ql::ManualDayClock>(ql::LocalDate{2025, 5, 14}));
  ASSERT_TRUE(ql::ui::click("BackMain"));
  object("DailyRewardPanel").setActive(true);
  ASSERT_TRUE(ql::ui::click("DailyClaim"));
  const ql::Image daily = shoot("daily_reward.png");
  EXPECT_NE(pixel(daily, centerOf("Day1")), pixel(daily, centerOf("Day2")));  // claimed and to come
}

}  // namespace
