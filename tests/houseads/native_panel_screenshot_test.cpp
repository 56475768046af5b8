// A picture of the main menu's exit dialog with its native panel filled from a sandbox native ad,
// under a real display (xvfb-run), kept in the build folder (artifacts/houseads/) to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "ads/mediation_fixture.h"
#include "build_config.h"
#include "common/game_keys.h"
#include "content/main_menu_scene.h"
#include "houseads/native_ad_test.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "startup/ad_ids.h"
#include "sdk/ad_network.h"
#include "startup/quillon_ads.h"
#include "support/window.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 1280, kH = 720;

class NativePanelScreenshot : public mediation_test::MediationTest {
 protected:
  std::vector<std::pair<std::string, std::string>> sandbox() override {
    auto s = mediation_test::allFormats(0.0, 0.5);
    s.emplace_back("ads.facebook.native.fill_rate", "1");
    s.emplace_back("ads.facebook.native.latency", "0.2");
    return s;
  }
  void SetUp() override {
    MediationTest::SetUp();
    frontend_ = std::make_unique<ql::Frontend>(engine());
    ql::test::openTestWindow(*frontend_, kW, kH);
    if (IsSkipped() || HasFatalFailure()) return;
    NativeAdTest::native_Start = true;
    QuillonAds::setdata_orderstring(AdPlacement::kNativePanel, "fb");
    QuillonAds::FBExitFill = true;
    QuillonAds::FBClickFillAdjustPanal = "-1";
    AdIDs::FBNativeExitID_Custom = "exit_custom";
  }
  void TearDown() override {
    frontend_.reset();
    MediationTest::TearDown();
  }
  std::unique_ptr<ql::Frontend> frontend_;
};

TEST_F(NativePanelScreenshot, ExitDialogShowsItsFilledPanel) {
  engine().registerScene({quillon::kMainMenuScene, "MainMenu", [](ql::Scene& s) { quillon::buildMainMenuScene(s); }});
  engine().loadSceneNow(quillon::kMainMenuScene);
  engine().runFrame();
  ASSERT_TRUE(ql::ui::click("ExitBtn"));
  NativeAdTest& panel = *engine().findIncludingInactive("ExitNative")->getComponent<NativeAdTest>();
  ASSERT_TRUE(runUntil([&] { return !panel.advertiserName->text.empty(); }, 5));
  engine().runFrames(3);

  const fs::path dir = fs::path(QUILLON_BINARY_DIR) / "artifacts" / "houseads";
  fs::create_directories(dir);
  const fs::path path = dir / "exit_native_panel.png";
  std::string error;
  ASSERT_TRUE(frontend_->window()->screenshot(path.string(), &error)) << error;
  std::string bytes;
  ql::Image shot;
  ASSERT_TRUE(ql::readFile(path.string(), bytes));
  ASSERT_TRUE(ql::decodeImage(bytes, shot, &error)) << error;
  // The call-to-action button is the ad network's blue.
  const ql::Rect cta = panel.callToActionButton->getComponent<ql::RectTransform>()->screenRect();
  const glm::ivec3 blue = ql::test::pixel(shot, static_cast<int>(cta.center().x) - 60, static_cast<int>(cta.center().y));
  EXPECT_GT(blue.z, blue.x + 100) << blue.x << "," << blue.y << "," << blue.z;
}

}  // namespace
