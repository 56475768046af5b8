// Tests of the shared ad and configuration state: the static names are the state's fields, a
// reset gives every field its first value again, and the start-up controller link forgets a
// controller that is gone.
#include <gtest/gtest.h>

#include "houseads/native_ad_test.h"
#include "launch/quillonlocal.h"
#include "platform/engine.h"
#include "platform/runtime.h"
#include "sdk/state.h"
#include "startup/ad_ids.h"
#include "startup/quillon_ads.h"
#include "startup/utils_zeb_sdk.h"
#include "support/engine_fixture.h"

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

  ql::resetAllStatics();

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
  ql::resetAllStatics();
  EXPECT_THROW(sdk::startupController(), ql::MissingObjectError);
}

}  // namespace
