// The mission flow in the whole app, headless: from the main menu into level 0, the statement
// with time frozen, play, every objective's enemies killed, the success panel 2 s after the last
// kill with the level keys stored, the analytics and interstitial requests in order, "next" into
// mission 1's statement; and a scripted input file that starts with the V key, pauses, resumes
// and goes back to the menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/ad_calling_helper.h"
#include "ads/ads_main_manager_controller.h"
#include "content/app.h"
#include "content/enemies.h"
#include "content/main_menu_scene.h"
#include "content/missions.h"
#include "gameplay/input/controller.h"
#include "gameplay/missions/game_manager.h"
#include "gameplay/missions/objective_trigger.h"
#include "gameplay/missions/objectives_handler.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "startup/ad_ids.h"
#include "startup/utils_zeb_sdk.h"
#include "support/app_fixture.h"

using namespace quillon;

namespace {

constexpr double kFrame = 1.0 / 60.0;

class MissionFlowTest : public ql::test::AppTest {
 protected:
  MissionFlowTest() : AppTest("missions") {}
  quillon::App& start(quillon::AppOptions o = {}) {
    AppTest::start(std::move(o));
    startAdLayer();
    return *app;
  }
  // The ad layer as the start-up scene leaves it, with a short real-time placement delay and
  // the helper's debug lines on.
  void startAdLayer() {
    addAdLayer();
    engine().runFrame();
    ASSERT_TRUE(AdCallingHelper::AdCallingHelper_ins);
    UtilsZebSdk::isDebugOn = true;
    AdIDs::AdDelayValue = "0.5";
  }
  // Level events and interstitial requests since event index from, in order.
  std::vector<std::string> flowEvents(std::size_t from) {
    std::vector<std::string> out;
    const auto events = recorder->events();
    for (std::size_t i = from; i < events.size(); ++i) {
      const auto& e = events[i];
      if (e.sdk == ql::analytics::Sdk::Firebase && e.name.rfind("level_", 0) == 0) out.push_back(e.name);
      if (e.sdk == ql::analytics::Sdk::Flurry && e.name == "Direct Ad Calling Without Mopub")
        out.push_back("ad request");
    }
    return out;
  }
  static std::string helperReached(const char* type) {
    return std::string("*************Load_Instertitial from Helper  ") + type + "  **************";
  }
  // Kills every enemy and reaches every trigger until the mission reports success; returns the
  // game time of the step that completed the last objective.
  double completeMission() {
    double lastStep = -1;
    for (int frame = 0; frame < 600 && !GameManager::instance->isInvoking("OnSucess"); ++frame) {
      for (ql::GameObject* enemy : engine().findGameObjectsWithTag("Enemy"))
        if (quillon::isLiveEnemy(*enemy)) enemy->sendMessage("OnDeath");
      for (ObjectiveTrigger* trigger : engine().findObjectsOfType<ObjectiveTrigger>())
        if (!trigger->reached()) trigger->gameObject().sendMessage("Reached");
      lastStep = engine().time().time;
      engine().runFrame();
    }
    return lastStep;
  }
};

TEST_F(MissionFlowTest, FromTheMenuThroughMissionZeroToMissionOnesStatement) {
  start();
  ASSERT_TRUE(ql::ui::click("Playbtn"));
  engine().runFrame();
  ASSERT_TRUE(ql::ui::click("Level0"));
  ASSERT_TRUE(ql::ui::click(quillon::kPlayOkButton));
  ASSERT_TRUE(engine().runUntil([&] { return engine().activeSceneIndex() == quillon::kGameplayScene; }, 20));
  const std::size_t eventsAtLoad = recorder->events().size();
  const double loadedAt = engine().time().time;

  // The statement after 2 s of game time, then time stands.
  ASSERT_TRUE(engine().runUntil([&] { return visible("Missionpanel"); }, 5));
  EXPECT_NEAR(engine().time().time - loadedAt, 2.0, 1.5 * kFrame);
  EXPECT_EQ(engine().timeScale(), 0.0);
  EXPECT_EQ(ql::ui::findText("Statment")->text, quillon::missionStatement(0));
  const double frozenAt = engine().time().time;
  engine().runFor(3.0);
  EXPECT_EQ(engine().time().time, frozenAt);

  // Play: the first objective's enemies are in the arena and counted.
  ASSERT_TRUE(ql::ui::click("StartGamePlay"));
  engine().runFrame();
  EXPECT_EQ(engine().timeScale(), 1.0);
  EXPECT_TRUE(visible("InGameUI"));
  EXPECT_EQ(static_cast<int>(engine().findGameObjectsWithTag("Enemy").size()),
            ObjectivesHandler::instance->TotalEnemies);
  EXPECT_EQ(ql::ui::findText("EnimyLeftText")->text, std::to_string(ObjectivesHandler::instance->TotalEnemies) + "/0");

  const double lastKill = completeMission();
  ASSERT_TRUE(engine().runUntil([&] { return visible("Sucesspanel"); }, 5));
  EXPECT_NEAR(engine().time().time - lastKill, 2.0, 1.5 * kFrame);
  EXPECT_EQ(engine().timeScale(), 0.0);
  EXPECT_EQ(ql::prefs().getInt("CurrentLevel"), 1);
  EXPECT_EQ(ql::prefs().getInt("Unlocked"), 1);

  // The success interstitial reaches the manager's gameplay placement after the real-time delay
  // (the first gameplay call came when the level selection opened).
  ASSERT_TRUE(engine().runUntil([&] { return logs->count(helperReached("GP")) == 2; }, 3));

  ASSERT_TRUE(ql::ui::click("OnNext"));
  engine().runFrame();
  EXPECT_EQ(engine().activeSceneIndex(), quillon::kGameplayScene);
  const double reloadedAt = engine().time().time;
  ASSERT_TRUE(engine().runUntil([&] { return visible("Missionpanel"); }, 5));
  EXPECT_NEAR(engine().time().time - reloadedAt, 2.0, 2.5 * kFrame);
  EXPECT_EQ(ql::ui::findText("Statment")->text, quillon::missionStatement(1));

  EXPECT_EQ(flowEvents(eventsAtLoad), (std::vector<std::string>{"level_completed_Success_1", "ad request", "ad request",
                                                                "level_started_Pausepanel_1"}));
}

TEST_F(MissionFlowTest, AScriptedInputFileStartsWithVPausesResumesAndLeavesForTheMenu) {
  const std::string script = writeScript("mission.script",
                                         "# into level 0, play, pause twice, back to the menu\n"
                                         "0.5 click Playbtn\n"
                                         "1.0 click Level0\n"
                                         "1.5 click OK\n"
                                         "12.0 press V\n"
                                         "12.5 click OnClickPause\n"
                                         "13.5 click OnResume\n"
                                         "14.0 click OnClickPause\n"
                                         "15.0 click OnMainMenu\n");
  quillon::AppOptions o;
  o.script = script;
  o.seconds = 17.0;
  start(o);
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(app->frontend().input().failedClicks(), 0);
  EXPECT_EQ(engine().activeSceneIndex(), quillon::kMainMenuScene);
  EXPECT_EQ(engine().timeScale(), 1.0);
  EXPECT_EQ(recorder->count(ql::analytics::Sdk::Firebase, "level_started_Pausepanel_0"), 4)
      << "pause, resume, pause, main menu";
  EXPECT_EQ(logs->count(helperReached("SELECTION")), 3)
      << "one selection interstitial per pause and one as the menu is entered again";
  EXPECT_EQ(ql::prefs().getInt("CurrentLevel"), 0);
  EXPECT_EQ(ql::prefs().getInt("Unlocked"), 0);
}

TEST_F(MissionFlowTest, TheKeyboardDrivesThePlayersControlsUnlessTheSettingTurnsItOff) {
  struct Case {
    const char* set;
    bool keysCount;
  };
  for (const Case c : {Case{nullptr, true}, Case{"input.keyboard_fallback=true", true},
                       Case{"input.keyboard_fallback=false", false}}) {
    SCOPED_TRACE(c.set ? c.set : "default");
    quillon::AppOptions o;
    if (c.set) o.sets = {c.set};
    AppTest::start(o, quillon::kGameplayScene);
    ASSERT_TRUE(engine().runUntil([&] { return visible("Missionpanel"); }, 5));
    ASSERT_TRUE(ql::ui::click("StartGamePlay"));
    const Controller& controller = *engine().findWithTag("Player")->getComponent<Controller>();
    ASSERT_TRUE(controller.MobileInput);
    ql::Input::feedKey(controller.JumpKey.key, true);
    engine().runFrame();
    EXPECT_EQ(controller.GetInput(controller.JumpKey), c.keysCount);
    ql::Input::feedKey(controller.JumpKey.key, false);
    // The on-screen control set answers either way.
    ql::TouchControls::setButtonHeld(controller.JumpKey.keyString, true);
    engine().runFrame();
    EXPECT_TRUE(controller.GetInput(controller.JumpKey));
    stop();
  }
}

}  // namespace
