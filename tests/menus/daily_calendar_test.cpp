// The daily-reward calendar: dates, one claim per local day, the streak and its reset, the clock
// set back, coins added to "TotalEarning", and the panel driven through its buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "menus/menu_fixture.h"
#include "platform/daily_calendar.h"
#include "sdk/state.h"
#include "startup/quillon_ads.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

using namespace quillon;

namespace {

using ql::DailyClaimState;
using ql::DailyRewardCalendar;
using ql::LocalDate;

// Tests the reward calendar from plain date arithmetic up to the buttons of the menu panel.
// CalendarTest makes a new DailyRewardCalendar for each call over one store, one config and one
// hand-moved clock, so no calendar object carries a streak from one claim to the next.
// DailyPanelTest installs such a clock for the whole process and works through the menu's objects
// instead. The last two tests stand apart: one fixes the order in which today's date is looked up,
// the other fills a small disk to see that a claim is stored whole or not at all.
TEST(LocalDateTest, DayNumbersAndParsing) {
  EXPECT_EQ((LocalDate{1970, 1, 1}).dayNumber(), 0);
  // 2000 divides by 400 and keeps its 29 February, so the gap is 2 days; 1900 divides by 100 but
  // not by 400, so the gap is 1.
  EXPECT_EQ((LocalDate{2000, 3, 1}).dayNumber() - (LocalDate{2000, 2, 28}).dayNumber(), 2);  // leap year
  EXPECT_EQ((LocalDate{1900, 3, 1}).dayNumber() - (LocalDate{1900, 2, 28}).dayNumber(), 1);  // not one
  EXPECT_EQ((LocalDate{2024, 12, 31}).plusDays(1), (LocalDate{2025, 1, 1}));
  // The range reaches about 2190 years to either side of 1970, so negative day numbers have to
  // survive the round trip too.
  for (long long d = -800000; d <= 800000; d += 997) EXPECT_EQ(LocalDate::fromDayNumber(d).dayNumber(), d);

  struct Case {
    const char* text;
    bool ok;
  };
  // Parsing is strict: the day must exist in that month and year, fields keep their full width,
  // and a trailing space or a letter refuses the whole text. Year 0 is refused as well, although
  // day numbers reach further back.
  const Case cases[] = {{"2024-02-29", true},  {"2023-02-29", false},  {"2024-04-31", false}, {"2024-13-01", false},
                        {"2024-1-01", false},  {"2024-01-01 ", false}, {"20a4-01-01", false}, {"", false},
                        {"0000-01-01", false}, {"9999-12-31", true}};
  for (const Case& c : cases) EXPECT_EQ(LocalDate::parse(c.text).has_value(), c.ok) << c.text;
  EXPECT_EQ(LocalDate::parse("2024-06-05")->toString(), "2024-06-05");
}

class CalendarTest : public ::testing::Test {
 protected:
  CalendarTest() { store.open(""); }
  // Holds pointers to the fixture's store and clock. Since it is made anew each time, a test can
  // change config or move the clock between two calls.
  DailyRewardCalendar calendar() { return DailyRewardCalendar(config, &store, &clock); }
  int coins() const { return store.getInt("TotalEarning"); }

  ql::Prefs store;
  ql::ManualDayClock clock{LocalDate{2024, 3, 10}};
  ql::DailyRewardConfig config;
};

TEST_F(CalendarTest, FirstClaimPaysDayOneAndAddsToTheEarnings) {
  store.setInt("TotalEarning", 300);  // a rewarded video's total stays
  const auto s = calendar().status();
  EXPECT_EQ(s.state, DailyClaimState::Available);
  // The slot counts from 0 while the stored streak counts claims, so day one is slot 0 before the
  // claim and streak 1 after it.
  EXPECT_EQ(s.slot, 0);
  EXPECT_FALSE(s.lastClaim);
  EXPECT_EQ(calendar().claim(), config.coins[0]);
  EXPECT_EQ(coins(), 300 + config.coins[0]);
  EXPECT_EQ(store.getInt("DailyRewardStreak"), 1);
}

TEST_F(CalendarTest, ASecondClaimTheSameDayIsRefusedAndWritesNothing) {
  ASSERT_GT(calendar().claim(), 0);
  const int after = coins();
  const auto s = calendar().status();
  EXPECT_EQ(s.state, DailyClaimState::ClaimedToday);
  EXPECT_EQ(s.nextClaimDate, (LocalDate{2024, 3, 11}));
  EXPECT_EQ(calendar().claim(), 0);
  EXPECT_EQ(coins(), after);
  EXPECT_EQ(store.getInt("DailyRewardStreak"), 1);
}

TEST_F(CalendarTest, ConsecutiveDaysWalkTheCalendarAndStartItAgainAfterTheSeventh) {
  int expected = 0;
  // Nine days take the slot past its wrap: on day = 7 the slot is 0 again, yet the stored streak
  // goes on to 8. The status is read before the claim, as afterwards it would be ClaimedToday.
  for (int day = 0; day < 9; ++day) {
    SCOPED_TRACE(day);
    const auto s = calendar().status();
    EXPECT_EQ(s.state, DailyClaimState::Available);
    EXPECT_FALSE(s.streakBroken);
    EXPECT_EQ(s.slot, day % 7);
    const int paid = calendar().claim();
    EXPECT_EQ(paid, config.coins[static_cast<std::size_t>(day % 7)]);
    expected += paid;
    EXPECT_EQ(store.getInt("DailyRewardStreak"), day + 1);
    clock.advanceDays(1);
  }
  EXPECT_EQ(coins(), expected);
}

TEST_F(CalendarTest, AMissedDayResetsTheStreak) {
  calendar().claim();
  clock.advanceDays(1);
  calendar().claim();
  clock.advanceDays(1);
  calendar().claim();    // three days: next would be day four
  // The claims fell on 10, 11 and 12 March; the clock now says 14 March, so the 13th is the missed
  // day.
  clock.advanceDays(2);  // one day without a claim
  const auto s = calendar().status();
  EXPECT_EQ(s.state, DailyClaimState::Available);
  EXPECT_TRUE(s.streakBroken);
  // The status already reports the streak as 0 before anything is claimed; the claim below then
  // stores 1.
  EXPECT_EQ(s.streak, 0);
  EXPECT_EQ(s.slot, 0);
  EXPECT_EQ(calendar().claim(), config.coins[0]);
  EXPECT_EQ(store.getInt("DailyRewardStreak"), 1);
  clock.advanceDays(1);
  EXPECT_EQ(calendar().status().slot, 1);
}

TEST_F(CalendarTest, SettingTheClockBackNeverGrantsASecondClaim) {
  calendar().claim();  // 2024-03-10
  const int after = coins();
  for (int back : {1, 2, 30, 400}) {
    SCOPED_TRACE(back);
    // From one day back (9 March) to 400 days back (4 February 2023), the next claim date stays 11
    // March: it follows the last claim, not the clock.
    clock.set(LocalDate{2024, 3, 10}.plusDays(-back));
    const auto s = calendar().status();
    EXPECT_EQ(s.state, DailyClaimState::ClockBehind);
    EXPECT_EQ(s.nextClaimDate, (LocalDate{2024, 3, 11}));
    EXPECT_EQ(calendar().claim(), 0);
  }
  clock.set(LocalDate{2024, 3, 10});
  EXPECT_EQ(calendar().claim(), 0);
  EXPECT_EQ(coins(), after);
  // Back to the real next day: the streak goes on as if nothing happened.
  clock.set(LocalDate{2024, 3, 11});
  EXPECT_EQ(calendar().status().slot, 1);
  EXPECT_EQ(calendar().claim(), config.coins[1]);
}

TEST_F(CalendarTest, KeysAndAmountsComeFromTheConfiguration) {
  config.coins = {1, 2, 3, 4, 5, 6, 7};
  config.coinsKey = "Gems";
  EXPECT_EQ(calendar().claim(), 1);
  EXPECT_EQ(store.getInt("Gems"), 1);
  // The coins go to the configured key alone; the default key is not even created.
  EXPECT_FALSE(store.hasKey("TotalEarning"));
}

// ---------------------------------------------------------------------------------------------
// The process's day and the panel in the main menu

class DailyPanelTest : public ql::test::MenuTest {
 protected:
  DailyPanelTest() {
    clock = std::make_shared<ql::ManualDayClock>(LocalDate{2025, 1, 30});
    // Installed before a test opens the menu, so the panel sees this date from its first frame.
    // The fixture keeps its own pointer to move the day later.
    ql::setDayClock(clock);
    QuillonAds::AD_DailyRewardFlag = true;
  }
  ql::UiImage& tile(int i) { return *object("Day" + std::to_string(i)).getComponent<ql::UiImage>(); }
  std::string status() { return object("DailyStatus").getComponent<ql::Text>()->text; }
  bool claimable() { return object("DailyClaim").getComponent<ql::Button>()->isInteractable(); }
  std::shared_ptr<ql::ManualDayClock> clock;
};

TEST_F(DailyPanelTest, ClaimThroughThePanelThenComeBackTomorrow) {
  openMenu();
  ASSERT_TRUE(visible("DailyRewardPanel"));
  EXPECT_EQ(status(), "Day 1 reward: 100 coins");
  EXPECT_TRUE(claimable());
  // The colour of the claimable tile is kept as a reference: after the claim tile 1 must lose it,
  // and the next day tile 2 must have it.
  const ql::Color today = tile(1).color;
  ASSERT_TRUE(ql::ui::click("DailyClaim"));
  EXPECT_EQ(ql::prefs().getInt("TotalEarning"), 100);
  EXPECT_FALSE(claimable());
  EXPECT_FALSE(ql::ui::click("DailyClaim"));
  EXPECT_EQ(ql::prefs().getInt("TotalEarning"), 100);
  EXPECT_NE(tile(1).color, today);
  EXPECT_EQ(status(), "Claimed today. Come back tomorrow for 150 coins");
  EXPECT_TRUE(logs().contains("Daily reward claimed: day 1, 100 coins"));

  // Midnight passes while the panel is open: it notices within a second.
  clock->advanceDays(1);
  engine().runFor(1.1);
  EXPECT_TRUE(claimable());
  EXPECT_EQ(tile(2).color, today);
  ASSERT_TRUE(ql::ui::click("DailyClaim"));
  // 100 coins for day one and 150 for day two.
  EXPECT_EQ(ql::prefs().getInt("TotalEarning"), 250);
}

TEST_F(DailyPanelTest, TheClockSetBackShowsTheNextDate) {
  openMenu();
  ASSERT_TRUE(ql::ui::click("DailyClaim"));
  // The claim was on 30 January and the clock now says the 27th, so the panel names the 31st, the
  // day after the claim.
  clock->advanceDays(-3);
  openMenu();
  EXPECT_FALSE(claimable());
  EXPECT_EQ(status(), "Next reward on 2025-01-31");
}

TEST(RewardTodayTest, ASettingPinsTheDayAndABadOneFallsBackToTheSystem) {
  // An installed clock would win over the setting, so the test starts from reset state; it also
  // resets at the end, to leave neither clock nor setting to later tests.
  quillon::sdk::resetAll();
  ql::ScopedCapture capture;
  ql::settings().set("daily_reward.today", "2030-07-04");
  EXPECT_EQ(ql::rewardToday(), (LocalDate{2030, 7, 4}));
  ql::settings().set("daily_reward.today", "tomorrow");
  EXPECT_EQ(ql::rewardToday(), ql::SystemDayClock().today());
  EXPECT_TRUE(capture->containsSubstring("daily_reward.today is not a YYYY-MM-DD date"));
  auto manual = std::make_shared<ql::ManualDayClock>(LocalDate{2001, 1, 1});
  ql::setDayClock(manual);
  EXPECT_EQ(ql::rewardToday(), (LocalDate{2001, 1, 1}));  // an installed clock comes first
  quillon::sdk::resetAll();
  ql::settings().erase("daily_reward.today");
}

// On a full disk a claim stores nothing, grants nothing, says so once and stays available; the
// day after space comes back it pays as if nothing had happened.
TEST(CalendarDiskTest, AClaimThatCannotBeStoredGrantsNothing) {
  ql::test::TempDir dir("daily");
  ql::test::TinyDisk disk(dir.path(), 256 * 1024);
  if (!disk.available()) GTEST_SKIP() << "cannot mount a small disk here";
  ql::ScopedCapture capture;
  // Declared after the disk, so it is destroyed before the disk is.
  ql::Prefs store;
  store.open((dir / "prefs.sqlite").string());
  ASSERT_TRUE(store.setInt("TotalEarning", 300));
  ql::ManualDayClock clock{LocalDate{2024, 3, 10}};
  DailyRewardCalendar calendar({}, &store, &clock);
  {
    std::ofstream filler(dir / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    // The flush matters: a write may only reach the stream's buffer, and the full disk shows when
    // the data is pushed out. The block closes the file before the first claim.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {}
  }
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(calendar.claim(), 0);
  EXPECT_FALSE(capture->containsSubstring("Daily reward claimed"));
  EXPECT_GE(capture->texts(ql::LogLevel::Error).size(), 3u);
  EXPECT_TRUE(capture->containsSubstring("Daily reward not stored"));
  EXPECT_EQ(store.getInt("TotalEarning"), 300);
  // Neither the streak nor the last day may be left behind. A stored day without its coins would
  // cost the player the reward, and coins without the day could be claimed again.
  EXPECT_FALSE(store.hasKey("DailyRewardStreak"));
  EXPECT_FALSE(store.hasKey("DailyRewardLastDay"));
  EXPECT_EQ(calendar.status().state, DailyClaimState::Available);

  std::filesystem::remove(dir / "filler");
  EXPECT_EQ(calendar.claim(), 100);
  EXPECT_EQ(store.getInt("TotalEarning"), 400);
  EXPECT_EQ(calendar.status().state, DailyClaimState::ClaimedToday);
}

}  // namespace
