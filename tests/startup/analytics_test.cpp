// Tests of CustomAnalytics (event names, log lines, error guard, consent value) and
// FirebaseInitial.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/analytics.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "startup/custom_analytics.h"
#include "startup/firebase_initial.h"
#include "support/engine_fixture.h"

using namespace quillon;

namespace an = ql::analytics;

namespace {

// Settings, preferences and the main thread queue are reached through global accessors, so state
// set by one test could leak into the next. The constructor therefore resets all three before each
// test body runs.
class CustomAnalyticsTest : public ql::test::EngineTest {
 protected:
  CustomAnalyticsTest() {
    ql::settings().clear();
    ql::prefs().open("");
    ql::prefs().deleteAll();
    ql::mainThreadQueue().drain();
  }
  // Settings are cleared again on the way out because a test may override one, as the unavailable
  // SDK test does with analytics.firebase_status.
  ~CustomAnalyticsTest() override { ql::settings().clear(); }
  an::ScopedRecorder rec_;
};

TEST_F(CustomAnalyticsTest, LevelReportsSendTheirEventAndLogLines) {
  struct Case {
    const char* what;
    // Held as a callable so that the report runs only after the loop has emptied the recorder and
    // the log.
    std::function<void()> call;
    std::string event;
    // The complete list of Info lines in the order they are logged; an extra, missing or reordered
    // line fails the case.
    std::vector<std::string> lines;
  };
  // Spaces in the level name become underscores, and the three-argument forms leave the world out
  // of the event: ("World 1", "Level Selection", "3") gives level_started_Level_Selection_3.
  const std::vector<Case> cases = {
      {"started, two arguments",
       [] { CustomAnalytics::logLevelStarted("Main Menu", "Play"); },
       "level_started_Main_Menu_Play",
       {"level  Main_Menu", "Analytics: level_started_Main_Menu_Play", "Analytics: logLevelStarted:Main_Menu:Play"}},
      {"button report",
       [] { CustomAnalytics::logLevelStarted("MainMenu", "RateUS"); },
       "level_started_MainMenu_RateUS",
       {"level  MainMenu", "Analytics: level_started_MainMenu_RateUS", "Analytics: logLevelStarted:MainMenu:RateUS"}},
      {"started, three arguments",
       [] { CustomAnalytics::logLevelStarted("World 1", "Level Selection", "3"); },
       "level_started_Level_Selection_3",
       {"Analytics: level_started_Level_Selection_3"}},
      {"failed, two arguments",
       [] { CustomAnalytics::logLevelFailed("Mission 4", "4"); },
       "level_failed_Mission_4_4",
       {"Analytics: level_failed_Mission_4_4"}},
      {"failed, three arguments (world keeps its spaces)",
       [] { CustomAnalytics::logLevelFailed("Desert World", "Mission 4", "4"); },
       "level_failed_Mission_4_4",
       {"Analytics: level_failed_Mission_4_4", "Analytics: logLevelFailed:Desert World:Mission_4:4"}},
      {"completed, two arguments",
       [] { CustomAnalytics::logLevelCompleted("Level", "7"); },
       "level_completed_Level_7",
       {"Analytics: level_completed_Level_7"}},
      {"completed, three arguments",
       [] { CustomAnalytics::logLevelCompleted("W", "Level", "7"); },
       "level_completed_Level_7",
       {"Analytics: level_completed_Level_7"}},
      {"level number used unchanged",
       [] { CustomAnalytics::logLevelCompleted("Level", "Play Again"); },
       "level_completed_Level_Play Again",
       {"Analytics: level_completed_Level_Play Again"}},
      {"design event",
       [] { CustomAnalytics::logDesignEvent("Shop Opened Twice"); },
       "Shop_Opened_Twice",
       {"Analytics: Shop_Opened_Twice"}},
  };
  for (const auto& c : cases) {
    // All cases share one fixture, so both records must be emptied or the exact comparisons below
    // would also see earlier cases.
    rec_->clear();
    logs().clear();
    c.call();
    // Comparing with a one-element vector checks the name and also that exactly one event was
    // sent.
    EXPECT_EQ(rec_->names(an::Sdk::Firebase), std::vector<std::string>{c.event}) << c.what;
    EXPECT_TRUE(rec_->events(an::Sdk::Firebase).at(0).parameters.empty()) << c.what;
    EXPECT_EQ(logs().texts(ql::LogLevel::Info), c.lines) << c.what;
  }
}

// A sink that fails, as a broken SDK would.
class FailingSink : public an::Sink {
 public:
  void record(const an::Event&) override { throw std::runtime_error("sink failed"); }
};

// The sink throws on each event, so the two calls must leave exactly two error lines.
TEST_F(CustomAnalyticsTest, ErrorsBecomeOneLogLineAndNeverReachTheCaller) {
  auto failing = std::make_shared<FailingSink>();
  an::addSink(failing);
  EXPECT_NO_THROW(CustomAnalytics::logLevelStarted("Main Menu", "Play"));
  EXPECT_NO_THROW(CustomAnalytics::logDesignEvent("x"));
  // The sink is removed before the log checks so that it cannot break later tests. EXPECT_NO_THROW
  // does not end the test on failure, so this line is reached even if a call throws.
  an::removeSink(failing);
  EXPECT_EQ(logs().count("Analytics: Error in Analytics: sink failed"), 2);
  EXPECT_TRUE(logs().contains("level  Main_Menu")) << "lines before the failure stay";
  EXPECT_FALSE(logs().contains("Analytics: logLevelStarted:Main_Menu:Play")) << "the body stops at the error";
}

// The steps depend on their order: the value starts at -1, follows the preference through 0 and 1,
// then holds at 3 although the preference drops back to 0.
TEST_F(CustomAnalyticsTest, ConsentValueReloadsUntilItIsFinal) {
  EXPECT_EQ(CustomAnalytics::ConsentValue, -1);
  EXPECT_EQ(CustomAnalytics::getConsentValue(), 0);  // missing preference
  ql::prefs().setInt("ConsentValue", 1);
  EXPECT_EQ(CustomAnalytics::getConsentValue(), 1);  // below 2: read again
  ql::prefs().setInt("ConsentValue", 3);
  EXPECT_EQ(CustomAnalytics::getConsentValue(), 3);
  ql::prefs().setInt("ConsentValue", 0);
  EXPECT_EQ(CustomAnalytics::getConsentValue(), 3);  // 2 and above stays
}

TEST_F(CustomAnalyticsTest, FirebaseInitialLogsTheDependencyAnswer) {
  emptyScene();
  engine().createObject("Firebase").addComponent<FirebaseInitial>();
  engine().runFrames(3);
  EXPECT_TRUE(logs().contains("FirebaseApp is Ready"));
  EXPECT_TRUE(logs().texts(ql::LogLevel::Error).empty());
}

TEST_F(CustomAnalyticsTest, FirebaseInitialReportsAnUnavailableSdk) {
  // Set before the component exists, so the status is in place whenever the component asks for it
  // during the frames.
  ql::settings().set("analytics.firebase_status", "UnavailableUpdating");
  emptyScene();
  engine().createObject("Firebase").addComponent<FirebaseInitial>();
  engine().runFrames(3);
  EXPECT_FALSE(logs().contains("FirebaseApp is Ready"));
  // Both errors must appear in this order, and the second ends with the status name configured
  // above.
  EXPECT_EQ(logs().texts(ql::LogLevel::Error),
            (std::vector<std::string>{"FirebaseApp is Not to use",
                                      "Could not resolve all Firebase dependencies: UnavailableUpdating"}));
}

}  // namespace
