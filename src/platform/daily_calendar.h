// The daily-reward calendar: local calendar dates, an injectable day clock, the 7-day reward
// calendar (one claim per local calendar day, a streak that a missed day resets, coins added to
// a preference key) and its panel component with a builder.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine.h"
#include "platform/runtime.h"

namespace ql {

class Prefs;
class Text;

// =============================================================================================
// Dates and the day clock

// A date of the player's local calendar (proleptic Gregorian).
struct LocalDate {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  // Days since 1970-01-01 (negative before it).
  long long dayNumber() const;
  static LocalDate fromDayNumber(long long days);
  LocalDate plusDays(long long days) const { return fromDayNumber(dayNumber() + days); }
  // "YYYY-MM-DD".
  std::string toString() const;
  // Parses "YYYY-MM-DD"; nullopt for anything else or a date that does not exist.
  static std::optional<LocalDate> parse(std::string_view text);
  bool valid() const;
  friend bool operator==(const LocalDate&, const LocalDate&) = default;
};

class DayClock {
 public:
  virtual ~DayClock() = default;
  // Today's date in the player's local time.
  virtual LocalDate today() const = 0;
};

// The system clock read in the local time zone (TZ).
class SystemDayClock : public DayClock {
 public:
  LocalDate today() const override;
};

// A clock the caller sets (tests, scripted runs); moving it backwards is allowed.
class ManualDayClock : public DayClock {
 public:
  explicit ManualDayClock(LocalDate date = {}) : date_(date) {}
  LocalDate today() const override { return date_; }
  void set(LocalDate date) { date_ = date; }
  void advanceDays(long long days) { date_ = date_.plusDays(days); }

 private:
  LocalDate date_;
};

// The day the daily reward goes by: the installed clock when there is one, else the setting
// "daily_reward.today" when it holds a valid YYYY-MM-DD date (pinned headless runs), else the
// system clock. The installed clock is dropped by resetAllStatics().
LocalDate rewardToday();
void setDayClock(std::shared_ptr<DayClock> clock);  // nullptr goes back to the default

// =============================================================================================
// The calendar

inline constexpr int kDailyRewardDays = 7;

struct DailyRewardConfig {
  std::array<int, kDailyRewardDays> coins{100, 150, 200, 250, 300, 400, 500};
  std::string coinsKey = "TotalEarning";            // int key the claimed coins are added to
  std::string streakKey = "DailyRewardStreak";      // consecutive days claimed up to the last claim
  std::string lastClaimKey = "DailyRewardLastDay";  // day number of the last claim
};

enum class DailyClaimState {
  Available,     // today's reward can be claimed
  ClaimedToday,  // claimed already today
  ClockBehind,   // today is before the last claim (the clock was set back): nothing to claim
};

struct DailyRewardStatus {
  DailyClaimState state = DailyClaimState::Available;
  // Consecutive days claimed, as it counts for the next claim (0 after a missed day).
  int streak = 0;
  // The calendar day (0-6) the next claim pays, and its coins.
  int slot = 0;
  int coins = 0;
  // A day was missed since the last claim, so the calendar starts again at its first day.
  bool streakBroken = false;
  std::optional<LocalDate> lastClaim;
  // The first date on which the next claim can be made.
  LocalDate nextClaimDate;
};

// One claim per local calendar day. Claims on consecutive days walk the seven days of the
// calendar (after the seventh it begins again with the first, the streak going on); a day
// without a claim resets the streak. A claim is possible only on a day after the last claim, so
// setting the clock back never grants a second claim for a day.
class DailyRewardCalendar {
 public:
  // prefs and clock default to the run's store and rewardToday().
  explicit DailyRewardCalendar(DailyRewardConfig config = {}, Prefs* prefs = nullptr, const DayClock* clock = nullptr);
  DailyRewardStatus status() const;
  // Claims today's reward: adds its coins to the coins key and returns them; 0 (and nothing
  // written) when there is nothing to claim today or the claim could not be stored (an error
  // line; the store is as before and the claim stays available).
  int claim();
  const DailyRewardConfig& config() const { return config_; }

 private:
  LocalDate today() const;
  Prefs& store() const;
  DailyRewardConfig config_;
  Prefs* prefs_;
  const DayClock* clock_;
};

// =============================================================================================
// The panel

// The daily-reward panel: seven day tiles (claimed, today, to come), a status line and the
// claim and close buttons. It refreshes when shown, after a claim and once a second while
// shown (the date rolls over at midnight).
class DailyCalendarPanel : public Behaviour {
 public:
  DailyRewardConfig config;
  // Built by ui::createDailyCalendarPanel: tile backgrounds and texts, status, claim button.
  std::array<Ref<GameObject>, kDailyRewardDays> tiles;
  std::array<Ref<Text>, kDailyRewardDays> tileTexts;
  Ref<Text> statusText;
  Ref<GameObject> claimButton;

  void awake() override;
  void onEnable() override;
  void update() override;
  // Claims today's reward (the claim button); returns the coins granted.
  int claim();
  // Hides the panel (the close button).
  void close();
  void refresh();

 private:
  double sinceRefresh_ = 0;
};

namespace ui {
// A centred panel with the calendar under parent, hidden or not as the caller decides. Object
// names: NAME, Day1..Day7 (tiles), DayText1..DayText7, DailyStatus, DailyClaim, DailyClose.
GameObject& createDailyCalendarPanel(GameObject& parent, std::string name, DailyRewardConfig config = {});
}  // namespace ui

}  // namespace ql
