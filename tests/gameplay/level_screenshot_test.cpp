// Pictures of the three places under a real display (xvfb-run), kept in the build folder
// (artifacts/levels/) for people to look at: the arena's stairs up the low ledge, the warehouse's
// stairs up the loading dock and its brick yard wall, and the street's stoop.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "build_config.h"
#include "content/missions.h"
#include "gameplay/camera/camera_behaviour.h"
#include "gameplay/gameplay_fixture.h"
#include "gameplay/player/player_behaviour.h"
#include "platform/prefs.h"
#include "support/window.h"

using namespace quillon;

namespace ql::test {
namespace {

namespace fs = std::filesystem;

class LevelScreenshotTest : public GameplayTest {
 protected:
  void SetUp() override {
    openTestWindow(*frontend_, 1280, 720);
    if (IsSkipped() || HasFatalFailure()) return;
    dir = fs::path(QUILLON_BINARY_DIR) / "artifacts" / "levels";
    fs::create_directories(dir);
  }
  GameObject& player() { return *engine().find(quillon::kPlayerObject); }
  // Plays mission `mission`, stands the player at `from` looking toward `at`, and takes the
  // picture.
  void picture(int mission, const char* level, glm::vec3 from, glm::vec3 at, const char* file) {
    SCOPED_TRACE(file);
    ASSERT_EQ(quillon::missionLevel(mission), level);
    prefs().setInt("CurrentLevel", mission);
    toPlay();
    player().transform().setPosition(from);
    CameraBehaviour& camera = *player().getComponent<CameraBehaviour>();
    const glm::vec3 d = at - from;
    camera.camAngleX = glm::degrees(std::atan2(d.x, d.z));
    camera.camAngleZ = 6.0f;
    engine().runFor(1.0);
    std::string error;
    EXPECT_TRUE(frontend_->window()->screenshot((dir / file).string(), &error)) << error;
  }
  fs::path dir;
};

TEST_F(LevelScreenshotTest, TheArenasStairsUpTheLowLedge) {
  picture(0, "arena", {-1.5f, 0, 22}, {4, 0.6f, 26.5f}, "arena_stairs.png");
  EXPECT_NE(engine().find("LedgeStairs"), nullptr);
}

TEST_F(LevelScreenshotTest, TheWarehousesDockStairs) {
  picture(2, "warehouse", {9, 0, 15}, {9, 1, 25}, "warehouse_dock_stairs.png");
  EXPECT_NE(engine().find("DockStairs0"), nullptr);
  EXPECT_NE(engine().find("DockStairs1"), nullptr);
}

TEST_F(LevelScreenshotTest, TheWarehousesYardWall) {
  picture(2, "warehouse", {0, 0, -27}, {0, 1.5f, -37}, "warehouse_yard.png");
  EXPECT_NE(engine().find("YardWallTrim1"), nullptr);
}

TEST_F(LevelScreenshotTest, TheStreetsStoop) {
  picture(3, "street", {5, 0, -21}, {10, 1, -13}, "street_stoop.png");
  EXPECT_NE(engine().find("StoopStairs"), nullptr);
}

}  // namespace
}  // namespace ql::test
