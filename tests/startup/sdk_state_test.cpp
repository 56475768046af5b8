// Tests of the shared ad and configuration state: the static names are the state's fields, a
// reset gives every field its first value again, owners nest, the ad layer's shared objects
// start empty again, and the start-up controller link forgets a controller that is gone.
#include <gtest/gtest.h>

#include "ads/ad_calling_helper.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "houseads/native_ad_test.h"
#include "houseads/promo_cache.h"
#include "launch/quillonlocal.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "sdk/state.h"
#include "startup/ad_ids.h"
#include "startup/agame_utils.h"
#include "startup/custom_analytics.h"
#include "startup/quillon_ads.h"
#include "startup/utils_zeb_sdk.h"
#include "support/engine_fixture.h"

using namespace quillon;

namespace {

namespace sdk = quillon::sdk;

class SdkStateTest : public ql::test::EngineTest {};

// A stand-in controller that counts what it was asked.
class CountingControls : public ql::Behaviour, public sdk::StartupControls {
 public:
  void extendSceneTimer(float seconds) override { extended += seconds; }
  void showStartAppSoon() override {}
  void showStartApp() override {}
  void showNativePanel() override {}
  void hideHomeAdCover() override { ++covers; }
  void hideNativePopup() override {}
  float extended = 0;
  int covers = 0;
};

TEST_F(SdkStateTest, TheStaticNamesAreTheStateFields) {
  EXPECT_EQ(&AdIDs::AdDelayValue, &sdk::state().ids.AdDelayValue);
  EXPECT_EQ(&AdIDs::FBNativeSucessID_All, &sdk::state().ids.FBNativeSucessID_All);
  EXPECT_EQ(&QuillonAds::PackageJ, &sdk::state().config.PackageJ);
  EXPECT_EQ(&QuillonAds::isadIDS_loadcounter, &sdk::state().config.isadIDS_loadcounter);
  EXPECT_EQ(&UtilsZebSdk::isDebugOn, &sdk::state().zeb.isDebugOn);
  EXPECT_EQ(&NativeAdTest::NativeLoaded, &sdk::state().native.NativeLoaded);
  EXPECT_EQ(&Quillonlocal::xmltype, &sdk::state().startup.xmltype);
  // Every text field the maker's tool lists is a field of the state, once.
  const auto& fields = AdIDs::textFields();
  ASSERT_EQ(fields.size(), 63u);
  EXPECT_EQ(fields.front().second, &sdk::state().ids.AdmobBannerID);
  EXPECT_EQ(fields.back().second, &sdk::state().ids.AdDelayValue);
}

TEST_F(SdkStateTest, AResetGivesEveryFieldItsFirstValue) {
  AdIDs::AdDelayValue = "9";
  AdIDs::FBNativeID = "fb-native";
  AdIDs::NativePopupCount = 3;
  QuillonAds::UR = "https://example.invalid/global.xml";
  QuillonAds::AdmobBigBannerSplash = false;
  QuillonAds::BannerBottomRightPosition = 0;
  QuillonAds::ZEB_SDK_Version.clear();
  QuillonAds::arlist.push_back("x");
  UtilsZebSdk::isDebugOn = true;
  UtilsZebSdk::appRateKey = "other";
  NativeAdTest::native_Start = true;
  Quillonlocal::xmltype = XML::Global;
  Quillonlocal::onetimecall = false;
  Quillonlocal::ShowstartAppFlag = "yes";

  quillon::sdk::resetAll();

  EXPECT_EQ(AdIDs::AdDelayValue, "1");
  EXPECT_FALSE(AdIDs::FBNativeID);
  EXPECT_EQ(AdIDs::NativePopupCount, 0);
  EXPECT_TRUE(QuillonAds::UR.empty());
  EXPECT_TRUE(QuillonAds::AdmobBigBannerSplash);
  EXPECT_EQ(QuillonAds::BannerBottomRightPosition, 4);
  EXPECT_EQ(QuillonAds::ZEB_SDK_Version, "Version 3.4 Updated on 30/9/2015");
  EXPECT_TRUE(QuillonAds::arlist.empty());
  EXPECT_FALSE(UtilsZebSdk::isDebugOn);
  EXPECT_EQ(UtilsZebSdk::appRateKey, "ZEBAppRatedOrNot");
  EXPECT_FALSE(NativeAdTest::native_Start);
  EXPECT_EQ(Quillonlocal::xmltype, XML::Local);
  EXPECT_TRUE(Quillonlocal::onetimecall);
  EXPECT_EQ(Quillonlocal::ShowstartAppFlag, "no");
}

TEST_F(SdkStateTest, TheControllerLinkAnswersOnlyWhileTheControllerLives) {
  EXPECT_THROW(sdk::startupController(), ql::MissingObjectError);

  ql::GameObject& object = engine().createObject("Main Camera");
  CountingControls& controls = object.addComponent<CountingControls>();
  sdk::setStartupController(controls, controls);
  sdk::startupController().extendSceneTimer(5);
  sdk::startupController().hideHomeAdCover();
  EXPECT_EQ(controls.extended, 5);
  EXPECT_EQ(controls.covers, 1);

  engine().destroyImmediate(object);
  EXPECT_THROW(sdk::startupController(), ql::MissingObjectError);

  // A reset forgets a live controller too.
  CountingControls& again = engine().createObject("Main Camera").addComponent<CountingControls>();
  sdk::setStartupController(again, again);
  quillon::sdk::resetAll();
  EXPECT_THROW(sdk::startupController(), ql::MissingObjectError);
}

TEST_F(SdkStateTest, TheStaticNamesStayBoundToTheOneStateAcrossResetsAndOwners) {
  sdk::State* before = &sdk::state();
  EXPECT_EQ(before, &sdk::stateStorage());
  QuillonAds::UR = "https://example.invalid/a.xml";
  sdk::resetState();
  EXPECT_EQ(&sdk::state(), before);
  EXPECT_EQ(&QuillonAds::UR, &sdk::state().config.UR);
  EXPECT_TRUE(QuillonAds::UR.empty());
  {
    const sdk::StateOwner inner;  // as an App started inside a test
    EXPECT_EQ(&sdk::state(), before);
  }
  EXPECT_EQ(&AdIDs::AdDelayValue, &sdk::state().ids.AdDelayValue);
}

TEST_F(SdkStateTest, AnInnerOwnerStartsTheStateAfreshAndLeavesItToTheOuterOne) {
  AdIDs::NativePopupCount = 2;
  QuillonAds::arlist = {"a", "b"};
  {
    const sdk::StateOwner inner;
    EXPECT_TRUE(sdk::hasState());
    EXPECT_EQ(AdIDs::NativePopupCount, 0);
    EXPECT_TRUE(QuillonAds::arlist.empty());
    AdIDs::NativePopupCount = 5;
  }
  // The outer owner still holds it, with what the inner run left.
  ASSERT_TRUE(sdk::hasState());
  EXPECT_EQ(AdIDs::NativePopupCount, 5);
}

// What the ad manager, the AdMob adapter, the call helper, the analytics, the game's constants
// and the promotion cache keep across scenes is part of the state and starts again with it.
TEST_F(SdkStateTest, AResetEmptiesTheAdLayersSharedObjects) {
  int raised = 0;
  AdsMainManagerController::crossbtn.subscribe([&](ql::Object*, const AdEventArgs&) { ++raised; });
  AdsMainManagerController::videocomplete.subscribe([&](ql::Object*, const AdEventArgs&) { ++raised; });
  HouseAdStock::gifCount = [] { return 3; };
  AdmobNativePanelLink::fbFail = [] { return true; };
  AdsManagerMainMenu::IsBigBannerShowing = true;
  AdCallingHelper::PanelActivate = true;
  CustomAnalytics::ConsentValue = 2;
  AGameUtils::MORE_APPS_DN = "Someone";
  AGameUtils::PRODUCT_NAME = "Other";
  EXPECT_EQ(&AdsMainManagerController::crossbtn, &sdk::state().adLayer.crossbtn);
  EXPECT_EQ(&AGameUtils::FLURRY_ID, &sdk::state().gameUtils.FLURRY_ID);

  sdk::resetState();

  AdsMainManagerController::crossbtn.raise();
  AdsMainManagerController::videocomplete.raise();
  EXPECT_EQ(raised, 0);
  EXPECT_FALSE(HouseAdStock::gifCount);
  EXPECT_FALSE(AdmobNativePanelLink::fbFail);
  EXPECT_FALSE(AdsManagerMainMenu::IsBigBannerShowing);
  EXPECT_FALSE(AdsManagerMainMenu::big_bannerView);
  EXPECT_FALSE(AdCallingHelper::PanelActivate);
  EXPECT_EQ(CustomAnalytics::ConsentValue, -1);
  EXPECT_TRUE(AGameUtils::MORE_APPS_DN.empty());
  EXPECT_EQ(AGameUtils::PRODUCT_NAME, AGameUtils::kProductName);
  EXPECT_EQ(AGameUtils::PACKAGE_NAME, "com.quillon.game");
  EXPECT_EQ(AGameUtils::EMAIL_VERSION, "1.0");
}

// A refused promotion file name is warned about once per state: again after a reset.
TEST_F(SdkStateTest, TheCachesRefusedNamesAreWarnedOncePerState) {
  auto warnings = [&] { return logs().count("promotion cache: refused file name '../x'"); };
  EXPECT_FALSE(promo::cacheFile("../x", ".png"));
  EXPECT_FALSE(promo::cacheFile("../x", ".png"));
  EXPECT_EQ(warnings(), 1);
  sdk::resetState();
  EXPECT_FALSE(promo::cacheFile("../x", ".png"));
  EXPECT_EQ(warnings(), 2);
}

// Outside every owner: no state, the static names still bound to where it will be, and reaching
// it an error (state() checks in debug builds; a reset always).
TEST(NoStateOwner, AnOwnerMakesTheStateAndItsEndDestroysIt) {
  EXPECT_FALSE(sdk::hasState());
  {
    const sdk::StateOwner owner;
    ASSERT_TRUE(sdk::hasState());
    EXPECT_EQ(&sdk::state(), &sdk::stateStorage());
    EXPECT_EQ(&QuillonAds::UR, &sdk::state().config.UR);
    QuillonAds::UR = "https://example.invalid/global.xml";
  }
  EXPECT_FALSE(sdk::hasState());
  const sdk::StateOwner again;
  EXPECT_TRUE(QuillonAds::UR.empty()) << "a new owner starts from the first values";
}

TEST(NoStateOwner, AResetWithoutAnOwnerStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(sdk::resetState(), "with no owner of the ad and configuration state alive");
}

TEST(NoStateOwner, ReachingTheStateWithoutAnOwnerStopsADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "state() checks for its owner in debug builds only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(sdk::state(), "quillon::sdk::state\\(\\) was reached with no owner");
#endif
}

TEST(NoStateOwner, AStaticNameReachedWithoutAnOwnerIsReportedUnderAddressSanitizer) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(QuillonAds::UR.assign("https://example.invalid/"), "use-after-poison");
#else
  GTEST_SKIP() << "the storage is poisoned between owners under AddressSanitizer only";
#endif
}

}  // namespace
