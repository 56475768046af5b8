// The main menu in the whole app, headless: clicking through to a level and into the gameplay
// scene, a scripted input file doing the same, and the exit dialog's interstitial reaching the
// mediation manager after the configured real-time delay.
#include <gtest/gtest.h>

#include <functional>

#include "ads/ad_calling_helper.h"
#include "ads/ads_main_manager_controller.h"
#include "content/app.h"
#include "content/main_menu_scene.h"
#include "menus/fps_display.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "startup/ad_ids.h"
#include "startup/utils_zeb_sdk.h"
#include "support/app_fixture.h"

using namespace quillon;

namespace {

class MenuScenarioTest : public ql::test::AppTest {
 protected:
  MenuScenarioTest() : AppTest("menus") {}
};

TEST_F(MenuScenarioTest, PlayALevelThroughTheMenu) {
  start();
  ASSERT_EQ(engine().activeSceneIndex(), quillon::kMainMenuScene);
  ASSERT_TRUE(ql::ui::click("Playbtn"));
  EXPECT_TRUE(visible("LevelSelection"));
  EXPECT_FALSE(ql::ui::click("Level3")) << "level 3 is locked on a fresh install";
  ASSERT_TRUE(ql::ui::click("BackMain"));
  ql::prefs().setInt("Unlocked", 3);
  ASSERT_TRUE(ql::ui::click("Playbtn"));
  engine().runFrame();
  ASSERT_TRUE(ql::ui::click("Level3"));
  EXPECT_TRUE(visible("PlayPanel"));
  EXPECT_EQ(ql::prefs().getInt("CurrentLevel"), 3);
  ASSERT_TRUE(ql::ui::click(quillon::kPlayOkButton));
  EXPECT_TRUE(visible("loading"));
  const double okAt = engine().time().time;
  ASSERT_TRUE(engine().runUntil([&] { return engine().activeSceneIndex() == quillon::kGameplayScene; }, 20));
  EXPECT_NEAR(engine().time().time - okAt, 8.0, 0.05);
  EXPECT_EQ(ql::prefs().getInt("CurrentLevel"), 3);

  const std::vector<std::string> expected{"level_started_OnPlay_MainMenu", "level_started_levelBackBtn_levelSelection",
                                          "level_started_OnPlay_MainMenu", "level_started_LevelSelection_3"};
  const auto events = firebase();
  ASSERT_GE(events.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4), expected);

  // The store keeps the choice for the next start.
  app.reset();
  ql::prefs().close();
  ql::prefs().open((dir / "prefs.sqlite").string());
  EXPECT_EQ(ql::prefs().getInt("CurrentLevel"), 3);
  EXPECT_EQ(ql::prefs().getInt("Unlocked"), 3);
}

TEST_F(MenuScenarioTest, AScriptedInputFileClicksItsWayIntoALevel) {
  EXPECT_EQ(runScript("# into level 1 through the menu\n"
                      "0.5 click Playbtn\n"
                      "1.0 click Level0\n"
                      "1.5 click OK\n",
                      10.0),
            0);
  EXPECT_EQ(engine().activeSceneIndex(), quillon::kGameplayScene);
  EXPECT_EQ(ql::prefs().getInt("CurrentLevel", -1), 0);
}

TEST_F(MenuScenarioTest, AScriptedBackKeyOpensTheExitDialogAndYesQuits) {
  EXPECT_EQ(runScript("0.5 press Escape\n"
                      "1.0 click NoBtn\n"
                      "1.5 press Escape\n"
                      "2.0 press F3\n"
                      "2.5 click YesBtn\n",
                      30.0),
            0);
  EXPECT_TRUE(engine().quitRequested());
  EXPECT_LT(engine().time().realtimeSinceStartup, 3.0) << "Yes quits at once";
  EXPECT_NE(FPSDisplay::placed(engine()), nullptr) << "F3 places the frame-rate display";
  EXPECT_EQ(app->frontend().input().failedClicks(), 0);
  EXPECT_EQ(firebase(), (std::vector<std::string>{"level_started_OnExit_No", "level_started_OnExit_Yes"}));
}

TEST_F(MenuScenarioTest, TheExitDialogRequestsTheExitInterstitialAfterTheAdDelay) {
  start();
  // The ad layer as the start-up scene leaves it: the manager object with the call helper.
  addAdLayer();
  engine().runFrame();
  ASSERT_TRUE(AdsMainManagerController::instance) << "the mediation manager is not up";
  ASSERT_TRUE(AdCallingHelper::AdCallingHelper_ins) << "the ad call helper is not up";
  UtilsZebSdk::isDebugOn = true;  // the helper's steps are debug lines
  AdIDs::AdDelayValue = "2.5";

  const auto flurry = [&](const char* name) { return recorder->count(ql::analytics::Sdk::Flurry, name); };
  const int decisionsBefore = flurry("ADShow Not AT ALL");

  ASSERT_TRUE(ql::ui::click("ExitBtn"));
  EXPECT_TRUE(visible("ExitPanel"));
  const double clickedAt = engine().time().realtimeSinceStartup;
  const std::string reached = "*************Load_Instertitial from Helper  EXIT  **************";
  // Frozen game time does not hold the real-time delay back.
  engine().setTimeScale(0);
  ASSERT_TRUE(engine().runUntil([&] { return logs->contains(reached); }, 10)) << "the manager was not called";
  const double delay = engine().time().realtimeSinceStartup - clickedAt;
  EXPECT_GE(delay, 2.5);
  EXPECT_LT(delay, 2.6);
  EXPECT_EQ(recorder->count(ql::analytics::Sdk::Flurry, "Direct Ad Calling Without Mopub"), 2);
  // The manager took the exit placement: with no network holding an ad it reports the house
  // fallback's decision.
  EXPECT_EQ(flurry("ADShow Not AT ALL"), decisionsBefore + 1);
  engine().setTimeScale(1);

  ASSERT_TRUE(ql::ui::click(quillon::kExitNoButton));
  EXPECT_FALSE(visible("ExitPanel"));
  EXPECT_FALSE(engine().quitRequested());
  EXPECT_EQ(firebase(), (std::vector<std::string>{"level_started_OnExit_MainMenu", "level_started_OnExit_No"}));
}

TEST_F(MenuScenarioTest, FpsPlacesTheFrameRateDisplayFromTheFirstSceneOnAndF3TakesItAway) {
  quillon::AppOptions o;
  o.fps = true;
  start(o, 1);
  FPSDisplay* display = FPSDisplay::placed(engine());
  ASSERT_NE(display, nullptr) << "no frame-rate display in the start-up scene";
  // The same display carries on into the main menu, drawing there.
  engine().loadSceneNow(quillon::kMainMenuScene);
  engine().runFrame();
  EXPECT_EQ(FPSDisplay::placed(engine()), display);
  app->frontend().ui().runGuiPass();
  EXPECT_EQ(app->frontend().ui().immediateItems().size(), 1u);
  ql::Input::feedKey(ql::KeyCode::F3, true);
  engine().runFrame();
  ql::Input::feedKey(ql::KeyCode::F3, false);
  EXPECT_EQ(FPSDisplay::placed(engine()), nullptr);
  // Entering the menu again does not bring it back.
  engine().loadSceneNow(quillon::kMainMenuScene);
  engine().runFrame();
  EXPECT_EQ(FPSDisplay::placed(engine()), nullptr);
}

TEST_F(MenuScenarioTest, WithoutFpsNoDisplayIsPlaced) {
  start();
  EXPECT_EQ(FPSDisplay::placed(engine()), nullptr);
  app->frontend().ui().runGuiPass();
  EXPECT_TRUE(app->frontend().ui().immediateItems().empty());
}

TEST_F(MenuScenarioTest, TheFirstStartsPopUpsComeOneAtATime) {
  // From the app's first scene on a fresh install with the shipped documents: welcome, then rate,
  // then the daily reward, each only after the one before has gone. The app steps itself, so
  // game time waits for the documents read on worker threads, as in a real run.
  start({}, 0);
  const auto runUntil = [&](const std::function<bool()>& done, double seconds) {
    const double end = engine().clock().now() + seconds;
    while (!(done && done()) && engine().clock().now() < end) app->step();
    return !done || done();
  };
  ASSERT_TRUE(runUntil([&] { return engine().activeSceneIndex() == quillon::kMainMenuScene; }, 40));
  const char* const kPopUps[] = {"Welcome", "Rate", "DailyRewardPanel"};
  auto shown = [&] {
    std::vector<std::string> out;
    for (const char* p : kPopUps)
      if (visible(p)) out.emplace_back(p);
    return out;
  };
  std::vector<std::string> seen;
  for (const char* button : {quillon::kWelcomeOkButton, quillon::kRateLaterButton}) {
    runUntil({}, 2.0);
    const auto now = shown();
    ASSERT_EQ(now.size(), 1u) << (now.empty() ? "none"
                                              : now.front() + " and " + std::to_string(now.size() - 1) + " more");
    seen.push_back(now.front());
    ASSERT_TRUE(ql::ui::click(button)) << button;
  }
  runUntil({}, 1.0);
  const auto last = shown();
  ASSERT_EQ(last.size(), 1u);
  seen.push_back(last.front());
  EXPECT_EQ(seen, (std::vector<std::string>{"Welcome", "Rate", "DailyRewardPanel"}));
}

}  // namespace
