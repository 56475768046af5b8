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
#include "platform/web.h"
#include "sdk/ad_network.h"
#include "startup/ad_ids.h"
#include "startup/quillon_ads.h"
#include "support/window.h"

using namespace quillon;

namespace {

namespace fs = std::filesystem;

// Opens the exit dialog for real and then judges it by pixels read back from the saved picture.
// The fixture gives the sandbox's Facebook native format a fill rate of 1, opens a window on the
// engine and sets the ad switches, all before the test loads the menu scene. The test then waits
// for the ad, takes the picture and samples points worked out from the objects' own screen
// rectangles. No frame runs between the picture and those rectangles, so both describe the same
// layout.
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
    // A skip or fatal failure inside openTestWindow only leaves that helper, so SetUp has to check
    // for it and return by itself.
    if (IsSkipped() || HasFatalFailure()) return;
    NativeAdTest::native_Start = true;
    QuillonAds::setdata_orderstring(AdPlacement::kNativePanel, "fb");
    QuillonAds::FBExitFill = true;
    QuillonAds::FBClickFillAdjustPanal = "-1";
    AdIDs::FBNativeExitID_Custom = "exit_custom";
  }
  void TearDown() override {
    // The frontend was built on the fixture's engine, so it is destroyed before the base class
    // tears down.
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
  // The panel fills some frames after the click because the sandbox ad has a latency; a non-empty
  // advertiser name is the sign that it has arrived.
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
  // The call-to-action button is the ad network's blue all over (its label aside), on a light card.
  const ql::Rect cta = panel.callToActionButton->getComponent<ql::RectTransform>()->screenRect();
  // Samples every fourth pixel, 3 pixels in from the edges: a button at x = 10 and 100 wide is
  // read at 13, 17 and so on up to 105. White or grey label pixels have equal channels and do not
  // count as blue, hence the three-quarters threshold. A button too small to sample gives 0 > 0
  // and fails.
  int blue = 0, samples = 0;
  for (int y = static_cast<int>(cta.y) + 3; y < static_cast<int>(cta.y + cta.height) - 3; y += 4)
    for (int x = static_cast<int>(cta.x) + 3; x < static_cast<int>(cta.x + cta.width) - 3; x += 4) {
      const glm::ivec3 p = ql::test::pixel(shot, x, y);
      ++samples;
      blue += p.z > p.x + 100 ? 1 : 0;
    }
  EXPECT_GT(blue, samples * 3 / 4) << blue << " of " << samples;
  const ql::Rect card = panel.getComponent<ql::RectTransform>()->screenRect();
  const glm::ivec3 face =
      ql::test::pixel(shot, static_cast<int>(cta.x) - 12, static_cast<int>(card.y + card.height) - 6);
  EXPECT_GT(face.x, 220) << "the card is light, not the dialog showing through";
  EXPECT_GT(face.z, 220);
  // The "Ad" badge stands on the sponsored line, the AdChoices mark in the corner opens its page.
  const ql::Transform* badge = panel.sponsored->transform().find("AdBadge");
  ASSERT_NE(badge, nullptr);
  const glm::ivec3 yellow =
      ql::test::pixel(shot, static_cast<int>(badge->gameObject().getComponent<ql::RectTransform>()->screenRect().x) + 2,
                      static_cast<int>(badge->gameObject().getComponent<ql::RectTransform>()->screenRect().center().y));
  EXPECT_GT(yellow.x, 200);
  EXPECT_LT(yellow.z, 80);
  // The list may already hold entries, so the check is for exactly one more.
  const std::size_t opened = ql::openedUrls().size();
  ASSERT_TRUE(ql::ui::clickObject(*panel.adChoices));
  ASSERT_EQ(ql::openedUrls().size(), opened + 1);
}

}  // namespace
