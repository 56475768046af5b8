// The daily-reward calendar: dates, day clocks, the claim rules and the calendar panel.
#include "platform/daily_calendar.h"

#include <fmt/format.h>

#include <charconv>
#include <ctime>
#include <limits>

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "platform/ui.h"

namespace ql {

// =============================================================================================
// Dates

namespace {
// Days from 1970-01-01 to y-m-d and back (Hinnant's civil-date algorithms).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // is the last day of its year. The month formula below then needs no leap-year case.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted by 399 to round down. Year -1
  // gives -400 / 400 = -1 and a year of era of 399, which keeps the unsigned cast below in 0-399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year with 1 March as 0. April (m - 3 = 1) gives (153 + 2) / 5 = 31, the length of
  // March.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01. That date itself
  // has era 4 and day of era 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table, so it must already be 1-12; valid() tests that first.
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}
}  // namespace

long long LocalDate::dayNumber() const {
  return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

LocalDate LocalDate::fromDayNumber(long long z) {
  z += 719468;
  // Rounds down for negative day numbers as well, so the day of era below stays in 0-146096.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out before dividing by 365. For the last day of an era, 146096 - 100 +
  // 4 - 1 = 145999 gives year 399, where a plain division would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March as 0; the two lines after it turn this into the day of the month and
  // the usual 1-12.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the following calendar year, undoing the shift made in
  // daysFromCivil().
  return LocalDate{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

bool LocalDate::valid() const {
  // The order matters: daysInMonth() is reached only once the month is known to be in range. The
  // year limits keep a valid date to the four digits that toString() and parse() use.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

std::string LocalDate::toString() const { return fmt::format("{:04}-{:02}-{:02}", year, month, day); }

std::optional<LocalDate> LocalDate::parse(std::string_view text) {
  // The exact length makes the fixed offsets used below lie inside the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](std::size_t from, std::size_t len, int& out) {
    const char* b = text.data() + from;
    const char* e = b + len;
    // from_chars alone would take a minus sign, and would stop without an error at the first
    // character that is no digit, reading "1x" as 1.
    for (const char* p = b; p != e; ++p)
      if (*p < '0' || *p > '9') return false;
    return std::from_chars(b, e, out).ec == std::errc{};
  };
  LocalDate d;
  if (!number(0, 4, d.year) || !number(5, 2, d.month) || !number(8, 2, d.day)) return std::nullopt;
  // Digits in the right places are not enough: 2023-02-29 gets this far and is refused here.
  if (!d.valid()) return std::nullopt;
  return d;
}

// =============================================================================================
// Clocks

LocalDate SystemDayClock::today() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

namespace {
// Shared ownership keeps the installed clock alive even when its caller lets go of it.
std::shared_ptr<DayClock> gClock;
const StaticReset kReset([] { gClock.reset(); });
}  // namespace

void setDayClock(std::shared_ptr<DayClock> clock) { gClock = std::move(clock); }

LocalDate rewardToday() {
  if (gClock) return gClock->today();
  if (auto pinned = settings().get("daily_reward.today")) {
    // A value that does not parse is not fatal: it is logged and control falls through to the
    // system clock.
    if (auto d = LocalDate::parse(*pinned)) return *d;
    log::warning(fmt::format("daily_reward.today is not a YYYY-MM-DD date: '{}'; the system clock is used", *pinned));
  }
  return SystemDayClock().today();
}

// =============================================================================================
// The calendar

namespace {
// Never written: a day number no real claim can have.
constexpr int kNoClaim = std::numeric_limits<int>::min();
}  // namespace

// A store or clock passed in is kept as a plain pointer and not owned, so it must outlive the
// calendar.
DailyRewardCalendar::DailyRewardCalendar(DailyRewardConfig config, Prefs* prefs, const DayClock* clock)
    : config_(std::move(config)), prefs_(prefs), clock_(clock) {}

// The default store is looked up on each use rather than kept from construction.
Prefs& DailyRewardCalendar::store() const { return prefs_ ? *prefs_ : prefs(); }

LocalDate DailyRewardCalendar::today() const { return clock_ ? clock_->today() : rewardToday(); }

// Derives everything from today and two stored integers. Both claim() and the panel go by this
// result, so the rules for a streak live here alone.
DailyRewardStatus DailyRewardCalendar::status() const {
  DailyRewardStatus s;
  const LocalDate now = today();
  const long long todayNumber = now.dayNumber();
  const int last = store().getInt(config_.lastClaimKey, kNoClaim);
  // A negative stored streak is raised to 0, since the remainder taken from it below is used as an
  // array index.
  int streak = std::max(0, store().getInt(config_.streakKey, 0));

  // Without a last claim a stored streak means nothing, so it is ignored.
  if (last == kNoClaim) {
    s.state = DailyClaimState::Available;
    streak = 0;
    s.nextClaimDate = now;
  } else {
    s.lastClaim = LocalDate::fromDayNumber(last);
    if (todayNumber == last) {
      s.state = DailyClaimState::ClaimedToday;
      s.nextClaimDate = now.plusDays(1);
    } else if (todayNumber < last) {
      s.state = DailyClaimState::ClockBehind;
      // The streak is kept while the clock is behind; claims open again on the day after the last
      // one.
      s.nextClaimDate = s.lastClaim->plusDays(1);
    } else {
      s.state = DailyClaimState::Available;
      s.nextClaimDate = now;
      // With a last claim on day 100, day 101 goes on with the streak and day 102 breaks it.
      // Widening before adding 1 avoids an overflow at the largest int.
      if (todayNumber > static_cast<long long>(last) + 1) {
        s.streakBroken = true;
        streak = 0;
      }
    }
  }
  s.streak = streak;
  // The stored streak already includes the last claim, so it is also the index of the next day to
  // pay. A streak of 7 wraps to slot 0, and 9 gives slot 2, which is 200 coins by default.
  s.slot = streak % kDailyRewardDays;
  s.coins = config_.coins[static_cast<std::size_t>(s.slot)];
  return s;
}

int DailyRewardCalendar::claim() {
  const DailyRewardStatus s = status();
  if (s.state != DailyClaimState::Available) return 0;
  const long long todayNumber = today().dayNumber();
  Prefs& p = store();
  // Summed in 64 bits and capped when stored: 2147483600 + 100 is saved as 2147483647 instead of
  // wrapping to a negative total.
  const long long total = static_cast<long long>(p.getInt(config_.coinsKey, 0)) + s.coins;
  // The streak, the day and the coins are stored together or not at all: a claim that could not
  // be stored grants nothing and can be made again.
  const std::pair<std::string, int> values[] = {
      {config_.streakKey, s.streak == std::numeric_limits<int>::max() ? s.streak : s.streak + 1},
      {config_.lastClaimKey, static_cast<int>(todayNumber)},
      {config_.coinsKey, static_cast<int>(std::min<long long>(total, std::numeric_limits<int>::max()))},
  };
  if (!p.setInts(values)) {
    log::error(fmt::format("Daily reward not stored: day {}, {} coins; nothing was granted", s.slot + 1, s.coins));
    return 0;
  }
  log::info(fmt::format("Daily reward claimed: day {}, {} coins", s.slot + 1, s.coins));
  return s.coins;
}

// =============================================================================================
// The panel

namespace {
constexpr Color kClaimed = Color::rgb8(58, 150, 84);
constexpr Color kToday = Color::rgb8(232, 178, 40);
constexpr Color kAhead = Color::rgb8(72, 74, 92);
}  // namespace

// These names are what the buttons made by createDailyCalendarPanel() call, so a change here has
// to be made there too.
void DailyCalendarPanel::awake() {
  bindFn("claim", [this](const std::any&) { claim(); });
  bind("close", &DailyCalendarPanel::close);
  bind("refresh", &DailyCalendarPanel::refresh);
}

void DailyCalendarPanel::onEnable() { refresh(); }

void DailyCalendarPanel::update() {
  sinceRefresh_ += engine().time().unscaledDeltaTime;
  if (sinceRefresh_ >= 1.0) refresh();
}

// Refreshes even when nothing was granted, so a panel showing an outdated state catches up.
int DailyCalendarPanel::claim() {
  const int coins = DailyRewardCalendar(config).claim();
  refresh();
  return coins;
}

void DailyCalendarPanel::close() { gameObject().setActive(false); }

void DailyCalendarPanel::refresh() {
  // A refresh from any caller restarts the one-second wait of update().
  sinceRefresh_ = 0;
  const DailyRewardStatus s = DailyRewardCalendar(config).status();
  const bool claimable = s.state == DailyClaimState::Available;
  // Days of the current round already claimed; a finished round shows all seven until the
  // next claim begins a new one.
  int claimed = s.slot;
  if (claimable && s.streakBroken) claimed = 0;
  // After the seventh claim the streak is 7 and the slot 0, so without this line the tiles would
  // all look unclaimed that same day. On the next day the claim is open, the count stays 0 and Day
  // 1 is highlighted.
  if (!claimable && s.slot == 0 && s.streak > 0) claimed = kDailyRewardDays;

  for (int i = 0; i < kDailyRewardDays; ++i) {
    const auto k = static_cast<std::size_t>(i);
    Color c = kAhead;
    if (i < claimed) c = kClaimed;
    else if (claimable && i == s.slot) c = kToday;
    // Parts that are not set are skipped, so the panel can be refreshed before it is fully built.
    if (GameObject* tile = tiles[k].get())
      if (auto* img = tile->getComponent<UiImage>()) img->color = c;
    if (Text* t = tileTexts[k].get())
      t->text = fmt::format("Day {}\n+{}{}", i + 1, config.coins[k], i < claimed ? "\nclaimed" : "");
  }
  if (Text* t = statusText.get()) {
    switch (s.state) {
      case DailyClaimState::Available:
        t->text = s.streakBroken ? fmt::format("A day was missed: the calendar starts again. Today: {} coins", s.coins)
                                 : fmt::format("Day {} reward: {} coins", s.slot + 1, s.coins);
        break;
      case DailyClaimState::ClaimedToday:
        // The slot has already moved on after a claim, so these are the coins of the next day.
        t->text = fmt::format("Claimed today. Come back tomorrow for {} coins", s.coins);
        break;
      case DailyClaimState::ClockBehind: t->text = fmt::format("Next reward on {}", s.nextClaimDate.toString()); break;
    }
  }
  if (GameObject* b = claimButton.get())
    if (auto* button = b->getComponent<Button>()) button->interactable = claimable;
}

namespace ui {

GameObject& createDailyCalendarPanel(GameObject& parent, std::string name, DailyRewardConfig config) {
  GameObject& panel = createPanel(parent, std::move(name), Color(0, 0, 0, 0.6f));
  // A gold edge around the box, the title in gold and a line that says what the calendar is.
  GameObject& edge = createImage(panel, "DailyEdge", {0.5f, 0.5f}, {0, 0}, {946, 446}, Color::rgb8(150, 112, 28));
  edge.getComponent<UiImage>()->raycastTarget = false;
  // Smaller than the edge by 6 units each way and centred on the same point, which leaves a rim of
  // 3 units.
  GameObject& box = createImage(panel, "DailyBox", {0.5f, 0.5f}, {0, 0}, {940, 440}, Color::rgb8(30, 34, 48));
  GameObject& title = createText(box, "DailyTitle", "Daily Reward", 44, {0.5f, 1.0f}, {0, -45}, {800, 60});
  title.getComponent<Text>()->bold = true;
  title.getComponent<Text>()->color = kToday;
  createText(box, "DailySubtitle", "Come back every day: the seventh day pays the most", 18, {0.5f, 1.0f}, {0, -88},
             {800, 26}, TextAnchor::MiddleCenter, Color::rgb8(176, 182, 200));
  // The references are filled in below. Nothing here calls refresh(), so the texts stay empty
  // until the component does so itself.
  DailyCalendarPanel& c = panel.addComponent<DailyCalendarPanel>();
  c.config = std::move(config);
  for (int i = 0; i < kDailyRewardDays; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // Centres the row on the fourth tile: x runs from -372 to 372 in steps of 124, which leaves 12
    // units between tiles 112 wide.
    const float x = (static_cast<float>(i) - 3.0f) * 124.0f;
    GameObject& tile = createImage(box, fmt::format("Day{}", i + 1), {0.5f, 0.5f}, {x, 20}, {112, 150}, kAhead);
    GameObject& text = createText(tile, fmt::format("DayText{}", i + 1), "", 22, {0.5f, 0.5f}, {0, 0}, {108, 146});
    c.tiles[k] = Ref<GameObject>(&tile);
    c.tileTexts[k] = Ref<Text>(text.getComponent<Text>());
  }
  GameObject& status = createText(box, "DailyStatus", "", 24, {0.5f, 0.0f}, {0, 125}, {880, 40});
  c.statusText = Ref<Text>(status.getComponent<Text>());
  GameObject& claim =
      createButton(box, "DailyClaim", "Claim", {0.5f, 0.0f}, {-120, 60}, {200, 64}, Color::rgb8(40, 140, 70));
  // The call goes by name to the panel object, where awake() binds "claim".
  claim.getComponent<Button>()->onClick.addCall(Ref<GameObject>(&panel), "claim");
  c.claimButton = Ref<GameObject>(&claim);
  GameObject& close = createButton(box, "DailyClose", "Close", {0.5f, 0.0f}, {120, 60}, {200, 64});
  close.getComponent<Button>()->onClick.addCall(Ref<GameObject>(&panel), "close");
  return panel;
}

}  // namespace ui
}  // namespace ql
