// The native ad panels of the menus and the mission, in the whole app headless: the exit
// dialog's, the loading overlay's and the mission's pause, success and failure panels each fill
// from a sandbox native ad through their own placement identifiers once their panel opens.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "content/main_menu_scene.h"
#include "gameplay/missions/game_manager.h"
#include "houseads/native_ad_test.h"
#include "platform/ui.h"
#include "sdk/ad_network.h"
#include "startup/ad_ids.h"
#include "startup/quillon_ads.h"
#include "support/app_fixture.h"

using namespace quillon;

namespace {

class NativePanels : public ql::test::AppTest {
 protected:
  NativePanels() : AppTest("nativepanels") {}
  void begin(int firstScene) {
    quillon::AppOptions o;
    o.sets = {"ads.facebook.native.fill_rate=1", "ads.facebook.native.latency=0.3"};
    start(o, firstScene);
    addAdLayer();
    engine().runFrame();
    // As the start-up scene and the documents leave them: native ads may start, the Audience
    // Network serves every panel and each placement loads, first stage first.
    NativeAdTest::native_Start = true;
    for (int mp : {AdPlacement::kNativePanel, AdPlacement::kNativeLoading}) QuillonAds::setdata_orderstring(mp, "fb");
    QuillonAds::FBPauseFill = QuillonAds::FBSucessFill = QuillonAds::FBFailFill = true;
    QuillonAds::FBExitFill = QuillonAds::FBLevelFill = true;
    QuillonAds::FBClickFillAdjustPanal = QuillonAds::FBClickFillAdjustLoading = "-1";  // absent
    AdIDs::FBNativePauseID_Custom = "pause_custom";
    AdIDs::FBNativeSucessID_Custom = "success_custom";
    AdIDs::FBNativeFailID_Custom = "fail_custom";
    AdIDs::FBNativeExitID_Custom = "exit_custom";
    AdIDs::FBNativeLoadingID_Custom = "loading_custom";
  }
  // The panel's social-context line once its ad has been shown, or empty after seconds.
  std::string filled(const char* panel, double seconds) {
    ql::GameObject* o = engine().findIncludingInactive(panel);
    if (!o) return "missing";
    ql::Text* social = o->getComponent<NativeAdTest>()->socialContext.get();
    engine().runUntil([&] { return visible(panel) && !social->text.empty(); }, seconds);
    return visible(panel) ? social->text : std::string();
  }
};

struct Case {
  const char* name;
  int scene;
  std::function<void()> open;  // opens the panel the native panel sits on
  const char* panel;
  const char* placement;
};

TEST_F(NativePanels, EachPanelFillsFromItsOwnPlacement) {
  auto intoPlay = [this] {
    ASSERT_TRUE(engine().runUntil([&] { return visible("Missionpanel"); }, 5));
    ASSERT_TRUE(ql::ui::click("StartGamePlay"));
    engine().runFrame();
  };
  const Case cases[] = {
      {"exit", quillon::kMainMenuScene, [] { ASSERT_TRUE(ql::ui::click("ExitBtn")); }, "ExitNative", "exit_custom"},
      {"loading", quillon::kMainMenuScene,
       [this] {
         ASSERT_TRUE(ql::ui::click("Playbtn"));
         engine().runFrame();
         ASSERT_TRUE(ql::ui::click("Level0"));
         ASSERT_TRUE(ql::ui::click(quillon::kPlayOkButton));
       },
       "LoadingNative", "loading_custom"},
      {"pause", quillon::kGameplayScene,
       [&] {
         intoPlay();
         ASSERT_TRUE(ql::ui::click("OnClickPause"));
       },
       "PauseNative", "pause_custom"},
      {"success", quillon::kGameplayScene,
       [&] {
         intoPlay();
         GameManager::instance->OnSucess();
       },
       "SuccessNative", "success_custom"},
      {"failure", quillon::kGameplayScene,
       [&] {
         intoPlay();
         GameManager::instance->OnFailed();
       },
       "FailNative", "fail_custom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin(c.scene);
    ql::GameObject* panel = engine().findIncludingInactive(c.panel);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(visible(c.panel));
    c.open();
    // The 2-second readiness wait, then the load.
    EXPECT_EQ(filled(c.panel, 4), std::string("Placement ") + c.placement);
    EXPECT_EQ(panel->getComponent<NativeAdTest>()->advertiserName->text, "Quillon Sandbox");
    EXPECT_TRUE(NativeAdTest::NativeLoaded);
    stop();
  }
}

}  // namespace
