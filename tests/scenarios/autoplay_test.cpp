// The built-in bot in the whole app, headless: from the main menu it plays missions 0 to 2 to
// success through the UI and the on-screen controls, killing every enemy with its weapons, starts at the highest open level, gets
// back into play after a pause or a failure, replays the same moves with the same seed (and
// other moves with another), and the program's --autoplay flag plays from the start-up scene.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "content/app.h"
#include "content/bot/autoplay.h"
#include "content/missions.h"
#include "gameplay/missions/game_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "startup/ad_ids.h"
#include "support/app_fixture.h"
#include "support/run_program.h"

using namespace quillon;

namespace {

// Virtual seconds a mission may take the bot, statement and success panel included.
constexpr double kMissionBound = 60.0;

class AutoplayTest : public ql::test::AppTest {
 protected:
  AutoplayTest() : AppTest("autoplay") {}
  // The app from the main menu with the bot on and the ad layer as the start-up scene leaves
  // it; unlocked, when given, is stored before the menu reads it.
  void start(std::uint64_t seed = 7, int unlocked = -1) {
    if (unlocked >= 0) {
      ql::prefs().open((dir / "prefs.sqlite").string());
      ql::prefs().setInt("Unlocked", unlocked);
      ql::prefs().close();
    }
    quillon::AppOptions o;
    o.autoplay = true;
    launch(o, 4, seed);
    addAdLayer();
    AdIDs::AdDelayValue = "0.5";
  }
  quillon::Autoplay* bot() {
    ql::GameObject* o = engine().findIncludingInactive(quillon::kAutoplayObject);
    return o ? o->getComponent<quillon::Autoplay>() : nullptr;
  }
  // Until the bot has pressed "next" after count successes (its line is logged then).
  bool playMissions(int count) {
    const auto completed = [&] {
      int n = 0;
      for (const std::string& l : botLines()) n += l.find(" complete after ") != std::string::npos;
      return n;
    };
    return engine().runUntil([&] { return completed() >= count; }, kMissionBound * (count + 1));
  }
  std::vector<std::string> botLines() {
    std::vector<std::string> out;
    for (const ql::LogLine& l : logs->lines())
      if (l.text.rfind("autoplay: ", 0) == 0) out.push_back(l.text);
    return out;
  }
  int botLinesStartingWith(const std::string& prefix) {
    int n = 0;
    for (const std::string& l : botLines()) n += l.rfind("autoplay: " + prefix, 0) == 0;
    return n;
  }
  // Index of the first bot line starting with prefix, or -1.
  int indexOf(const std::string& prefix) {
    const auto lines = botLines();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind("autoplay: " + prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  }
  std::vector<std::string> problems() {
    std::vector<std::string> out;
    for (const ql::LogLine& l : logs->lines())
      if (l.level == ql::LogLevel::Error || (l.level == ql::LogLevel::Warning && l.text.rfind("autoplay", 0) == 0))
        out.push_back(l.text);
    return out;
  }
};

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST_F(AutoplayTest, PlaysMissionsZeroToTwoToSuccessFromTheMainMenu) {
  start();
  ASSERT_NE(bot(), nullptr);
  ASSERT_TRUE(playMissions(3)) << joined(botLines());
  EXPECT_EQ(ql::prefs().getInt("CurrentLevel"), 3);
  EXPECT_EQ(ql::prefs().getInt("Unlocked"), 3);
  EXPECT_EQ(problems(), std::vector<std::string>{});

  // The menu path, then each level started and completed in order.
  const std::vector<std::string> lines = botLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "autoplay: on, seed 7");
  EXPECT_GE(indexOf("main menu; pressed Playbtn"), 0) << joined(lines);
  EXPECT_LT(indexOf("main menu; pressed Playbtn"), indexOf("level 1 is the highest open; chose it"));
  EXPECT_LT(indexOf("level 1 is the highest open"), indexOf("pressed OK; loading"));
  int previous = indexOf("pressed OK; loading");
  for (const char* step : {"level 1 started", "level 1 complete", "level 2 started", "reached Hostage",
                           "level 2 complete", "level 3 started", "level 3 complete"}) {
    const int at = indexOf(step);
    EXPECT_GT(at, previous) << step << "\n" << joined(lines);
    previous = at;
  }
  // Every enemy killed by hits: 2 + 3, 3 and 4 + 3 of the first three missions.
  EXPECT_EQ(botLinesStartingWith("killed "), 15) << joined(lines);
  EXPECT_EQ(bot()->missionsCompleted(), 3);
  EXPECT_EQ(bot()->kills(), 15);
  EXPECT_GE(bot()->hits(), bot()->kills() * 8) << "40 health a body, 5 a hit";
  EXPECT_GE(bot()->shots(), bot()->hits() / 8) << "a shotgun's rays can outnumber its shots, no more";
  EXPECT_EQ(bot()->deaths(), 0);
  // The hostage's own trigger saw the player arrive: the move axes walked it there.
  EXPECT_EQ(botLinesStartingWith("reached "), 1);
}

TEST_F(AutoplayTest, StartsAtTheHighestOpenLevel) {
  start(7, 2);
  ASSERT_TRUE(playMissions(1)) << joined(botLines());
  EXPECT_GE(indexOf("level 3 is the highest open; chose it"), 0) << joined(botLines());
  EXPECT_GE(indexOf("level 3 started"), 0);
  EXPECT_EQ(indexOf("level 1 started"), -1);
  EXPECT_EQ(ql::prefs().getInt("CurrentLevel"), 3);
  EXPECT_EQ(ql::prefs().getInt("Unlocked"), 3);
}

TEST_F(AutoplayTest, GetsBackIntoPlayAfterAPauseAndAFailure) {
  start();
  ASSERT_TRUE(engine().runUntil([&] { return indexOf("killed ") >= 0; }, kMissionBound));
  // A pause from the HUD's button: the bot resumes.
  ASSERT_TRUE(ql::ui::click("OnClickPause"));
  ASSERT_TRUE(engine().runUntil([&] { return indexOf("game paused; pressed OnResume") >= 0; }, 5));
  EXPECT_EQ(engine().timeScale(), 1.0);
  // A failure (nothing can fail the mission yet, so the test calls it): the bot retries.
  GameManager::instance->OnFailed();
  ASSERT_TRUE(engine().runUntil([&] { return indexOf("level 1 failed; pressed OnRestart") >= 0; }, 5));
  ASSERT_TRUE(engine().runUntil([&] { return botLinesStartingWith("level 1 started") == 2; }, 10));
  ASSERT_TRUE(playMissions(1)) << joined(botLines());
  EXPECT_EQ(ql::prefs().getInt("Unlocked"), 1);
  EXPECT_EQ(problems(), std::vector<std::string>{});
  EXPECT_EQ(bot()->missionsFailed(), 1);
  EXPECT_EQ(bot()->deaths(), 1);
}

TEST_F(AutoplayTest, TheSameSeedGivesTheSameLogAndAnotherSeedOtherMoves) {
  const auto run = [&](std::uint64_t seed) {
    start(seed);
    EXPECT_TRUE(playMissions(2));
    std::vector<std::string> out;
    for (const ql::LogLine& l : logs->lines()) out.push_back(ql::formatLogLine(l));
    stop();
    logs->clear();
    dir.clear();
    return out;
  };
  const std::vector<std::string> first = run(11);
  const std::vector<std::string> again = run(11);
  const std::vector<std::string> other = run(12);
  ASSERT_GT(first.size(), 40u);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other) << "the bot's pauses come from the seed";
}

// The program itself: --autoplay from the start-up scene through the menu's first-start dialogs
// into play, and past the interstitial the first success brings.
TEST_F(AutoplayTest, TheProgramsFlagPlaysFromTheStartupScene) {
  const ql::test::ProgramRun run =
      ql::test::runCommand(ql::test::programPath("quillon") +
                           " --headless --autoplay --seconds 90 --log --seed 5 --set reachability=offline " +
                           ql::test::kConsentPresetArg + " --data-dir " + dir.string() + " 2>&1");
  const std::string& output = run.out;
  ASSERT_TRUE(run.exited) << output;
  EXPECT_EQ(run.exit, 0) << output;
  for (const char* line :
       {"info: autoplay: on, seed 5", "info: autoplay: waiting for the main menu",
        "info: autoplay: dismissed Welcome with WelcomeOK", "info: autoplay: main menu; pressed Playbtn",
        "info: autoplay: level 1 started", "info: autoplay: level 1 complete",
        "info: autoplay: closed a full-screen ad", "info: autoplay: level 2 started"})
    EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  EXPECT_EQ(output.find("error:"), std::string::npos) << output;
}

// With a phone's controls only (no key stands in for a slot) the bot changes weapons with the
// on-screen switch: the rifle is selected once and stays, instead of a slot name tapped every
// second to no effect.
TEST_F(AutoplayTest, WithoutKeyStandInsTheOnScreenSwitchChangesTheWeapon) {
  const ql::test::ProgramRun run = ql::test::runCommand(
      ql::test::programPath("quillon") +
      " --headless --autoplay --seconds 60 --log --seed 9 --set reachability=offline " +
      "--set input.keyboard_fallback=false " + ql::test::kConsentPresetArg + " --data-dir " + dir.string() + " 2>&1");
  ASSERT_TRUE(run.exited) << run.out;
  ASSERT_EQ(run.exit, 0) << run.out;
  const std::string level1 = run.out.substr(0, run.out.find("autoplay: level 1 complete"));
  ASSERT_NE(level1.size(), run.out.size()) << "level 1 not won:\n" << run.out;
  std::size_t selected = 0;
  for (std::size_t at = level1.find("selected the rifle"); at != std::string::npos;
       at = level1.find("selected the rifle", at + 1))
    ++selected;
  EXPECT_EQ(selected, 1u) << run.out;
}

// Fifteen minutes of the program from a fresh data folder: the first five missions in a row,
// every enemy of them killed by hits, and the summary line at exit.
TEST_F(AutoplayTest, TheProgramWinsTheFirstFiveMissionsByHitsAndSumsUpAtExit) {
  const ql::test::ProgramRun run =
      ql::test::runCommand(ql::test::programPath("quillon") +
                           " --headless --autoplay --seconds 900 --log --seed 1 --set reachability=offline " +
                           ql::test::kConsentPresetArg + " --data-dir " + dir.string() + " 2>&1");
  ASSERT_TRUE(run.exited) << run.out;
  ASSERT_EQ(run.exit, 0) << run.out;
  // Enemies of the first five missions' kill objectives, from the mission table.
  int required = 0;
  for (int m = 0; m < 5; ++m)
    for (const quillon::ObjectiveData& o : quillon::missionTable()[static_cast<std::size_t>(m)].objectives)
      if (o.type == ObjectiveTypes::kill) required += static_cast<int>(o.spawnPoints.size());
  std::istringstream lines(run.out);
  int completed = 0, killsBefore = 0;
  for (std::string line; std::getline(lines, line) && completed < 5;) {
    if (line.find("autoplay: killed ") != std::string::npos) ++killsBefore;
    EXPECT_EQ(line.find("failed; pressed OnRestart"), std::string::npos) << "in a row: " << line;
    if (line.find(" complete after ") == std::string::npos) continue;
    ++completed;
    EXPECT_NE(line.find("autoplay: level " + std::to_string(completed) + " complete"), std::string::npos) << line;
  }
  EXPECT_EQ(completed, 5) << run.out;
  EXPECT_EQ(killsBefore, required);
  const std::regex summary(
      R"(autoplay: missions (\d+) succeeded, (\d+) failed; shots (\d+), hits (\d+), kills (\d+), deaths (\d+))");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.out, m, summary)) << run.out;
  EXPECT_GE(std::stoi(m[1]), 5);
  const int shots = std::stoi(m[3]), hits = std::stoi(m[4]), kills = std::stoi(m[5]);
  EXPECT_GE(kills, required);
  EXPECT_GE(hits, kills);
  EXPECT_GT(shots, 0);
  // The enemies fight back: a later mission may be lost, each loss one death.
  EXPECT_EQ(std::stoi(m[6]), std::stoi(m[2]));
  // The summary is the run's last word on the standard output too.
  EXPECT_NE(run.out.rfind(m.str(0) + "\n"), std::string::npos);
  EXPECT_EQ(run.out.find("error:"), std::string::npos) << run.out;
}

}  // namespace
