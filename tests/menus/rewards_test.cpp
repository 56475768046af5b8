// The main menu's offers: welcome reward, rate panel and daily reward per switch combination over
// two visits, the welcome panel's reward action, the rate panel's buttons and the daily button.
#include <gtest/gtest.h>

#include "menus/menu_fixture.h"
#include "menus/rate_me.h"
#include "menus/welcome_reward.h"
#include "sdk/state.h"
#include "startup/quillon_ads.h"

using namespace quillon;

namespace {

using ql::GameObject;
using ql::test::MenuTest;

// What one look at the menu offers. All fields start false, so an empty pair of braces in the
// tables below means that nothing is shown.
struct Offers {
  bool welcome = false, rate = false, daily = false;
  bool operator==(const Offers&) const = default;
};

// GoogleTest prints a failed comparison with this. It is found through the namespace of Offers, so
// the two must stay in the same one.
std::ostream& operator<<(std::ostream& os, const Offers& o) {
  return os << "{welcome " << o.welcome << ", rate " << o.rate << ", daily " << o.daily << "}";
}

// Each test sets the switches first and then opens the menu, which picks at most one offer per
// visit. Stored marks last from visit to visit until a test deletes them.
class RewardsTest : public MenuTest {
 protected:
  void setSwitches(bool welcome, bool rate, bool daily) {
    QuillonAds::AD_WellcomeRewardFlag = welcome;
    QuillonAds::RatePanelMainD = rate;
    QuillonAds::AD_DailyRewardFlag = daily;
  }
  // Daily counts as shown only when its button and its panel are both visible, and a mismatch
  // fails the test. It therefore does not suit a moment when the panel was closed and the button
  // stayed.
  Offers shown() {
    const bool dailyButton = visible("DailyRewardButton");
    const bool dailyPanel = visible("DailyRewardPanel");
    EXPECT_EQ(dailyButton, dailyPanel) << "the daily entry and panel show together";
    return {visible("Welcome"), visible("Rate"), dailyButton && dailyPanel};
  }
  Offers visit() {
    openMenu();
    return shown();
  }
};

TEST_F(RewardsTest, EachSwitchCombinationOverTwoVisits) {
  struct Case {
    bool welcome, rate, daily;
    Offers first, second;
  };
  // Welcome comes before rate and rate before daily. The first two are offered once each, while
  // daily returns on every visit that has nothing ahead of it. With all three on, the visits give
  // welcome, rate, then daily.
  const Case cases[] = {
      {false, false, false, {}, {}},
      {true, false, false, {true, false, false}, {}},
      {false, true, false, {false, true, false}, {}},
      {false, false, true, {false, false, true}, {false, false, true}},
      {true, true, false, {true, false, false}, {false, true, false}},
      {true, false, true, {true, false, false}, {false, false, true}},
      {false, true, true, {false, true, false}, {false, false, true}},
      {true, true, true, {true, false, false}, {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "welcome " << c.welcome << " rate " << c.rate << " daily " << c.daily);
    // Removes the marks of the previous case, so that each one starts like a fresh install.
    ql::prefs().deleteAll();
    setSwitches(c.welcome, c.rate, c.daily);
    EXPECT_EQ(visit(), c.first);
    EXPECT_EQ(visit(), c.second);
    // The marks follow what was offered, not what the player did with it.
    EXPECT_EQ(ql::prefs().getInt("WellcomeReward"), c.welcome ? 1 : 0);
    // The keys are spelled here as they are stored. With rate off there is no mark, and the
    // missing key reads as 0.
    EXPECT_EQ(ql::prefs().getInt("RatePanal"), c.rate ? 1 : 0);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ(visit(), (Offers{false, false, c.daily})) << "third visit";
  }
}

TEST_F(RewardsTest, AllSwitchesOffWritesNothing) {
  setSwitches(false, false, false);
  visit();
  visit();
  // Asks for the key itself, since reading the value could not tell a stored 0 from no mark at
  // all.
  EXPECT_FALSE(ql::prefs().hasKey("WellcomeReward"));
  EXPECT_FALSE(ql::prefs().hasKey("RatePanal"));
  EXPECT_FALSE(logs().contains(" AD_WellcomeRewardFlag true"));
  EXPECT_FALSE(logs().contains("Daily bonus"));
}

TEST_F(RewardsTest, ThePublishedInstanceAndLogLines) {
  setSwitches(true, false, true);
  visit();
  ASSERT_TRUE(WelcomeReward::Welcome_ins);
  // Compares addresses: the published instance must sit on the scene's own object, not on another
  // one with the same component.
  EXPECT_EQ(&WelcomeReward::Welcome_ins->gameObject(), &object(quillon::kWelcomeRewardObject));
  EXPECT_TRUE(DailyRewardScript::DailyReward_ins);
  EXPECT_EQ(logs().count(" AD_WellcomeRewardFlag true"), 1);
  // With rate off, the second visit goes straight on to the daily reward, which is when its line
  // is logged.
  visit();
  EXPECT_EQ(logs().count("Daily bonus"), 1);
}

TEST_F(RewardsTest, TheWelcomePanelsRewardActionLeadsToRateThenDaily) {
  setSwitches(true, true, true);
  visit();
  // Accepting the welcome reward brings up the rate panel within the same visit and stores its
  // mark there and then, so the next visit skips it.
  ASSERT_TRUE(ql::ui::click(quillon::kWelcomeOkButton));
  EXPECT_EQ(shown(), (Offers{false, true, false}));
  EXPECT_TRUE(logs().contains("RatePanelMainD true"));
  EXPECT_EQ(ql::prefs().getInt("RatePanal"), 1);
  // The next visit has nothing left to offer but the daily reward.
  EXPECT_EQ(visit(), (Offers{false, false, true}));
}

TEST_F(RewardsTest, WelcomeRewardActionWithoutRatePanelGoesToDaily) {
  setSwitches(true, false, true);
  visit();
  WelcomeReward::Welcome_ins->GetReward(100);
  EXPECT_TRUE(visible("DailyRewardPanel"));
  EXPECT_TRUE(visible("DailyRewardButton"));
  EXPECT_FALSE(visible("Rate"));
}

TEST_F(RewardsTest, NoDocumentMeansNoOffers) {
  // The switches are false until a configuration document sets them.
  quillon::sdk::resetAll();
  EXPECT_EQ(visit(), Offers{});
}

// ---------------------------------------------------------------------------------------------
// Rate panel

TEST_F(RewardsTest, RateNowReportsRevealsTheDailyRewardThenOpensTheStore) {
  setSwitches(false, true, true);
  visit();
  ASSERT_TRUE(visible("Rate"));
  // Filled in by the opener while the click is still being handled, which proves the order: the
  // daily reward must already be visible when the store opens.
  bool dailyShownWhenStoreOpened = false;
  ql::setUrlOpener([&](const std::string&) {
    dailyShownWhenStoreOpened = visible("DailyRewardButton") && visible("DailyRewardPanel");
  });
  ASSERT_TRUE(ql::ui::click(quillon::kRateNowButton));
  // The opener captures a local variable by reference, so it must not stay installed after this
  // test.
  ql::setUrlOpener({});
  EXPECT_TRUE(dailyShownWhenStoreOpened);
  ASSERT_FALSE(ql::openedUrls().empty());
  EXPECT_EQ(ql::openedUrls().back(), ql::storeWebAddress("market://details?id=com.quillon.game"));
  EXPECT_TRUE(recorder_->contains(ql::analytics::Sdk::Flurry, "RateUs MainMenu"));
}

TEST_F(RewardsTest, RateButtonsWithoutDailyRewards) {
  setSwitches(false, true, false);
  visit();
  GameObject& rate = object("Rate");
  auto* rateMe = rate.getComponent<RateMe>();
  ASSERT_NE(rateMe, nullptr);
  // The list can hold addresses opened earlier, so the test compares its growth and not its size.
  const auto urlsBefore = ql::openedUrls().size();
  // Calls the script's method alone. Closing the panel is the work of the button in the scene, as
  // a later test shows by clicking it.
  rateMe->RateLater();
  EXPECT_TRUE(rate.activeSelf());  // the button itself changes nothing
  EXPECT_FALSE(visible("DailyRewardButton"));
  EXPECT_EQ(ql::openedUrls().size(), urlsBefore);

  rateMe->RateNow();
  EXPECT_FALSE(visible("DailyRewardButton"));
  EXPECT_FALSE(visible("DailyRewardPanel"));
  EXPECT_EQ(ql::openedUrls().size(), urlsBefore + 1);
  EXPECT_EQ(recorder_->count(ql::analytics::Sdk::Flurry, "RateUs MainMenu"), 1);
  // The Facebook SDK is not initialised here, so only Flurry hears of it.
  EXPECT_EQ(recorder_->count(ql::analytics::Sdk::Facebook, "RateUs MainMenu"), 0);
}

TEST_F(RewardsTest, RateNowReachesFacebookOnlyWhileItsSdkIsInitialised) {
  // The pass without Facebook has to come first, because nothing in the loop undoes the
  // initialisation.
  for (const bool facebook : {false, true}) {
    SCOPED_TRACE(facebook ? "Facebook initialised" : "Facebook not initialised");
    setSwitches(false, true, false);
    ql::prefs().deleteAll();  // the rate panel is offered once per install
    if (facebook) {
      ql::analytics::facebookInit();
      engine().runFrame();  // the SDK finishes initialising
      ASSERT_TRUE(ql::analytics::facebookIsInitialized());
    }
    visit();
    // Leaves only the events of the click to count; without it the second pass would find Flurry's
    // event twice.
    recorder_->clear();
    ASSERT_TRUE(ql::ui::click(quillon::kRateNowButton));
    EXPECT_EQ(recorder_->count(ql::analytics::Sdk::Facebook, "RateUs MainMenu"), facebook ? 1 : 0);
    EXPECT_EQ(recorder_->count(ql::analytics::Sdk::Flurry, "RateUs MainMenu"), 1);
  }
}

TEST_F(RewardsTest, TheScenesRateButtonsCloseThePanel) {
  setSwitches(false, true, true);
  visit();
  ASSERT_TRUE(ql::ui::click(quillon::kRateLaterButton));
  EXPECT_FALSE(visible("Rate"));
  EXPECT_TRUE(visible("DailyRewardPanel"));
}

TEST_F(RewardsTest, TheDailyButtonOpensTheDailyPanel) {
  setSwitches(false, false, true);
  visit();
  // Closing hides the panel but leaves its button in place, and that button is the way back.
  ASSERT_TRUE(ql::ui::click("DailyClose"));
  EXPECT_FALSE(visible("DailyRewardPanel"));
  ASSERT_TRUE(ql::ui::click("DailyRewardButton"));
  EXPECT_TRUE(visible("DailyRewardPanel"));
}

}  // namespace
