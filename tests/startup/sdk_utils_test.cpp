// Tests of UtilsZebSdk, AGameUtils (pass phrase, store links, feedback mail, Flurry) and GameId.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "build_config.h"
#include "platform/analytics.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "platform/web.h"
#include "sdk/state.h"
#include "startup/agame_utils.h"
#include "startup/game_id.h"
#include "startup/utils_zeb_sdk.h"
#include "support/engine_fixture.h"

using namespace quillon;

namespace an = ql::analytics;

namespace {

class SdkUtilsTest : public ql::test::EngineTest {
 protected:
  SdkUtilsTest() {
    ql::settings().clear();
    ql::prefs().open("");
    ql::prefs().deleteAll();
    ::unsetenv("QUILLON_CIPHER_PASSPHRASE");
    ql::setUrlOpener([this](const std::string& url) { opened_.push_back(url); });
  }
  ~SdkUtilsTest() override {
    ql::settings().clear();
    ::unsetenv("QUILLON_CIPHER_PASSPHRASE");
    // The recorder above points into this fixture; nothing may launch a real opener either.
    ql::setUrlOpener([](const std::string&) {});
  }
  // Addresses in the order they were opened; tests compare both order and count.
  std::vector<std::string> opened_;
  an::ScopedRecorder rec_;
};

TEST_F(SdkUtilsTest, RatedIsFalseOnAFreshStoreAndTrueAfterSetRating) {
  EXPECT_FALSE(UtilsZebSdk::isRated());
  UtilsZebSdk::setRating();
  EXPECT_TRUE(UtilsZebSdk::isRated());
  // Reads the store directly, so the key and the value 1 are pinned as well as the pair of calls
  // agreeing.
  EXPECT_EQ(ql::prefs().getInt("ZEBAppRatedOrNot"), 1);
}

TEST_F(SdkUtilsTest, PreferenceWrappers) {
  UtilsZebSdk::setBooleanValue("flag", true);
  EXPECT_EQ(ql::prefs().getInt("flag"), 1);
  EXPECT_TRUE(UtilsZebSdk::getBooleanValue("flag"));
  UtilsZebSdk::setBooleanValue("flag", false);
  EXPECT_FALSE(UtilsZebSdk::getBooleanValue("flag"));
  ql::prefs().setInt("two", 2);
  EXPECT_FALSE(UtilsZebSdk::getBooleanValue("two")) << "only 1 is true";
  // A missing key reads as 0 or empty text, so callers can't tell it from a stored 0 or "".
  EXPECT_EQ(UtilsZebSdk::getIntValue("missing"), 0);
  EXPECT_EQ(UtilsZebSdk::getStringValue("missing"), "");
  UtilsZebSdk::setAdID("AdmobInter", "ca-app-pub-1/2");
  EXPECT_EQ(UtilsZebSdk::getAdID("AdmobInter"), "ca-app-pub-1/2");
}

TEST_F(SdkUtilsTest, DebugLogWritesOnlyWhenSwitchedOn) {
  UtilsZebSdk::Log("hidden");
  UtilsZebSdk::isDebugOn = true;
  UtilsZebSdk::Log("shown");
  EXPECT_FALSE(logs().contains("hidden"));
  EXPECT_TRUE(logs().contains("shown"));
  quillon::sdk::resetAll();
  EXPECT_FALSE(UtilsZebSdk::isDebugOn);
}

TEST_F(SdkUtilsTest, InternetFollowsReachability) {
  ql::settings().set("reachability", "offline");
  EXPECT_FALSE(UtilsZebSdk::isInternetConnected());
  ql::settings().set("reachability", "online");
  EXPECT_TRUE(UtilsZebSdk::isInternetConnected());
}

TEST_F(SdkUtilsTest, PassPhraseComesFromSettingThenEnvironmentThenBuild) {
  // Sources are added from weakest to strongest and the weaker ones stay set, so each check proves
  // that the new source overrides the others.
  EXPECT_EQ(AGameUtils::Cipher_Passwords(), QUILLON_CIPHER_PASSPHRASE_DEFAULT);
  ::setenv("QUILLON_CIPHER_PASSPHRASE", "FromEnvironment1", 1);
  EXPECT_EQ(AGameUtils::Cipher_Passwords(), "FromEnvironment1");
  ql::settings().set("cipher_passphrase", "");
  EXPECT_EQ(AGameUtils::Cipher_Passwords(), "FromEnvironment1") << "an empty setting is no pass phrase";
  ql::settings().set("cipher_passphrase", "FromSettings0001");
  EXPECT_EQ(AGameUtils::Cipher_Passwords(), "FromSettings0001");
  EXPECT_FALSE(logs().containsSubstring("FromSettings0001")) << "never logged";
}

TEST_F(SdkUtilsTest, StoreLinksOpenThisAppAndThePublisher) {
  AGameUtils::MORE_APPS_DN = "ZebGames";
  AGameUtils::rateUsLink();
  AGameUtils::moreAppsLink();
  // The expected addresses pass through storeWebAddress too, so this pins the market links and
  // their order, not the web form they turn into.
  EXPECT_EQ(opened_, (std::vector<std::string>{ql::storeWebAddress("market://details?id=com.quillon.game"),
                                               ql::storeWebAddress("market://search?q=pub:ZebGames")}));
}

TEST_F(SdkUtilsTest, FeedbackMailGoesThroughThePluginOnAndroidOnly) {
  AGameUtils::PRODUCT_NAME = "Quillon";
  AGameUtils::EMAIL_ID = "care@zeb.example";
  AGameUtils::SendFeedbackMail();
  ASSERT_EQ(opened_.size(), 1u);
  // rfind with position 0 matches only at the start, so a result of 0 means the address begins
  // with this text; the space in the subject must arrive as %20.
  EXPECT_EQ(opened_[0].rfind("mailto:care@zeb.example?subject=Quillon%20feedback&body=", 0), 0u) << opened_[0];
  EXPECT_NE(opened_[0].find("com.quillon.game"), std::string::npos);
  EXPECT_NE(opened_[0].find("1.0"), std::string::npos);

  ql::settings().set("platform", "desktop");
  AGameUtils::SendFeedbackMail();
  // Still the one mail from before: on desktop the call opens nothing.
  EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(SdkUtilsTest, FlurryStartsWithTheDocumentKeyOnAndroid) {
  AGameUtils::FLURRY_ID = "KEY123";
  AGameUtils::initAnalytics();
  EXPECT_TRUE(an::flurryIsInitialized());
  EXPECT_TRUE(rec_->contains(an::Sdk::Flurry, "flurry_session_start"));
  AGameUtils::LogAnalyticEvent("Menu Opened");
  EXPECT_TRUE(rec_->contains(an::Sdk::Flurry, "Menu Opened"));

  // Both steps are needed: without them the session and events of the Android half would still be
  // there and fail the checks below.
  an::reset();
  rec_->clear();
  ql::settings().set("platform", "desktop");
  AGameUtils::initAnalytics();
  AGameUtils::LogAnalyticEvent("Menu Opened");
  EXPECT_FALSE(an::flurryIsInitialized());
  EXPECT_TRUE(rec_->events().empty());
}

TEST_F(SdkUtilsTest, ConstantsReturnToTheirDefaults) {
  AGameUtils::PRODUCT_NAME = "x";
  AGameUtils::EMAIL_VERSION = "9";
  AGameUtils::MORE_APPS_DN = "y";
  quillon::sdk::resetAll();
  EXPECT_EQ(AGameUtils::PRODUCT_NAME, "Quillon");
  EXPECT_EQ(AGameUtils::EMAIL_VERSION, "1.0");
  EXPECT_EQ(AGameUtils::MORE_APPS_DN, "");
  // Not changed above, so this checks that a reset keeps the default.
  EXPECT_EQ(AGameUtils::PACKAGE_NAME, "com.quillon.game");
}

TEST_F(SdkUtilsTest, GameIdStoresItsPrefixWhenCreated) {
  emptyScene();
  engine().createObject("GameId").addComponent<GameId>("QL1_");
  // Checked with no frame run after addComponent, so the prefix has to be stored during creation.
  EXPECT_EQ(ql::prefs().getString("GameId"), "QL1_");
  EXPECT_TRUE(logs().contains("QL1_"));
}

}  // namespace
