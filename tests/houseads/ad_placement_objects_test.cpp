// Tests of the ad placement objects in the game's own scenes: what each asks of the ad layer when
// its screen starts, with and without a network, the extra resets of a return to the menu, and
// the banner brought back when a house full-screen ad closes.
#include <gtest/gtest.h>

#include "ads/ads_fb_interstitial_controller.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "content/scenes.h"
#include "houseads/ad_placement_objects.h"
#include "houseads/native_ad_test.h"
#include "platform/ads.h"
#include "platform/ui.h"
#include "startup/quillon_ads.h"
#include "support/app_fixture.h"

using namespace quillon;

namespace {

class PlacementObjectsTest : public ql::test::AppTest {
 protected:
  PlacementObjectsTest() : AppTest("placement") {}
  // The app in the main menu with the ad layer up, the game frozen as a panel leaves it.
  void openMenu(bool online, bool firstEntry) {
    quillon::AppOptions o;
    o.sets = {std::string("reachability=") + (online ? "online" : "offline")};
    launch(o, quillon::kMainMenuScene);
    addAdLayer();
    MainMenuPrefab::mainmenufirst = firstEntry;
    engine().setTimeScale(0);
    engine().runFrame();
  }
  int adCalls() { return recorder->count(ql::analytics::Sdk::Flurry, "Direct Ad Calling Without Mopub"); }
  // Banner calls of the mediation (each reports "First Banner" while no banner shows).
  int banners() { return recorder->count(ql::analytics::Sdk::Flurry, "First Banner"); }
};

struct MenuCase {
  bool online, firstEntry;
  int adCalls;  // interstitial calls at the menu's start
  bool banner;  // a banner was asked for
  bool native;  // native panels may start
  double timeScale;
};

TEST_F(PlacementObjectsTest, MainMenuActsOnlyOnlineAndCallsTheSelectionAdOnlyOnAReturn) {
  const MenuCase cases[] = {
      {true, true, 0, true, true, 1.0},
      {true, false, 1, true, true, 1.0},
      {false, true, 0, false, false, 0.0},
      {false, false, 0, false, false, 0.0},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(std::string(c.online ? "online" : "offline") + (c.firstEntry ? ", first entry" : ", return"));
    const int callsBefore = adCalls(), bannersBefore = banners();
    openMenu(c.online, c.firstEntry);
    EXPECT_EQ(adCalls() - callsBefore, c.adCalls);
    EXPECT_EQ(banners() > bannersBefore, c.banner);
    EXPECT_EQ(NativeAdTest::native_Start, c.native);
    EXPECT_EQ(MainMenuPrefab::mainmenufirst, c.online ? false : c.firstEntry);
    EXPECT_EQ(engine().timeScale(), c.timeScale);
    EXPECT_EQ(AdsMainManagerController::crossbtn.size(), c.online ? 1u : 0u);
    stop();
  }
}

TEST_F(PlacementObjectsTest, LevelSelectionCallsTheGameplayAdAndGameplayAsksForTheSmartBanner) {
  openMenu(true, true);
  const int before = adCalls();
  ASSERT_TRUE(ql::ui::click("Playbtn"));
  engine().runFrame();
  EXPECT_EQ(adCalls(), before + 1);
  EXPECT_FALSE(MainMenuPrefab::mainmenufirst);

  QuillonAds::AdmobFill = true;
  ASSERT_FALSE(AdsManagerMainMenu::bannerView);
  engine().loadScene(quillon::kGameplayScene);
  engine().runFrame();
  engine().runFrame();
  EXPECT_EQ(AdsFBInterstitialController::instance->fb_idSelector, 2);
  EXPECT_TRUE(AdsManagerMainMenu::bannerView) << "the smart banner is requested";
  EXPECT_EQ(AdsMainManagerController::crossbtn.size(), 1u) << "the menu's objects unsubscribed as they left";
}

TEST_F(PlacementObjectsTest, AClosedHouseAdBringsTheBannerBackOnlyWithoutANativeAdStandingIn) {
  openMenu(true, true);
  for (const bool nativeStandsIn : {true, false}) {
    SCOPED_TRACE(nativeStandsIn ? "native ad on screen" : "no native ad");
    AdsMainManagerController::instance->is_nativebanercheck = nativeStandsIn;
    const int before = banners();
    AdsMainManagerController::raise_fullinster_crossbtn_Event();
    engine().runFrame();
    EXPECT_EQ(banners() > before, !nativeStandsIn);
  }
}

}  // namespace
