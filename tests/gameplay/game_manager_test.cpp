// GameManager: the statement 2 s after the scene opens with time frozen, play, the V key, pause
// and resume with their events and the selection interstitial, failure 3 s after OnFailAfter,
// success with the level keys, both pending at once, and the panels' scene loads.
#include <gtest/gtest.h>

#include "ads/ad_calling_helper.h"
#include "ads/ad_load_warning.h"
#include "ads/ad_manager_template.h"
#include "ads/ads_manager_main_menu.h"
#include "gameplay_fixture.h"
#include "menus/global_scripts.h"
#include "platform/ads.h"
#include "platform/settings.h"
#include "startup/ad_ids.h"
#include "startup/quillon_ads.h"

using namespace quillon;

namespace ql::test {
namespace {

using K = ObjectiveTypes;
using AdType = AdsMainManagerController::AdType;

class GameManagerTest : public GameplayTest {
 protected:
  // Finds inactive objects too, and dereferences the component without a check, so the named
  // object must exist and carry an AudioSource.
  AudioSource& source(const char* name) { return *engine().findIncludingInactive(name)->getComponent<AudioSource>(); }
  bool musicMuted() { return source("Music").mute; }
  bool controlsEnabled() { return engine().findIncludingInactive("Controls")->getComponent<Canvas>()->enabled(); }
  AdType lastAd() { return AdLoadWarning::_instance.checked().LoadType; }
  bool adOverlayShown() { return AdLoadWarning::_instance && AdLoadWarning::_instance->gameObject().activeSelf(); }
};

TEST_F(GameManagerTest, TheStatementShowsTwoSecondsAfterTheSceneOpensAndFreezesTime) {
  prefs().setInt("CurrentLevel", 2);
  openGameplay();
  const double openedAt = engine().time().time;
  EXPECT_EQ(GameManager::instance.get(), engine().find("GameManager")->getComponent<GameManager>());
  for (const char* hidden : {"Missionpanel", "Pausedpanel", "Failedpanel", "Sucesspanel", "InGameUI"})
    EXPECT_FALSE(visible(hidden)) << hidden;
  EXPECT_FALSE(controlsEnabled());
  engine().runFor(1.9);
  EXPECT_FALSE(visible("Missionpanel"));
  ASSERT_TRUE(engine().runUntil([&] { return visible("Missionpanel"); }, 1));
  // 1.5 frames of tolerance at 60 frames a second, 25 ms, because the panel can appear only on a
  // frame.
  EXPECT_NEAR(engine().time().time - openedAt, GameManager::kStatementDelay, 1.5 / 60);
  EXPECT_EQ(engine().timeScale(), 0.0);
  EXPECT_TRUE(musicMuted());
  EXPECT_EQ(ui::findText("Statment")->text, objectives().GetStatment(2));
  EXPECT_FALSE(ui::findText("Statment")->text.empty());
  // Frozen: game time stands while the player reads.
  const double frozenAt = engine().time().time;
  // runFor counts time that goes on at time scale 0, otherwise it would not return here; game time
  // is compared for exact equality across those 5 s.
  engine().runFor(5.0);
  EXPECT_EQ(engine().time().time, frozenAt);
  EXPECT_TRUE(visible("Missionpanel"));
}

TEST_F(GameManagerTest, StartGamePlayStartsTheStoredMissionAndUnfreezes) {
  prefs().setInt("CurrentLevel", 1);
  toStatement();
  // Replaced between the statement and the start, so the start has to read the list then.
  // CurrentLevel 1 picks the second mission, whose 4 kills become 4 spawned dummies, not the first
  // with 1.
  objectives().AllMissions = {mission({{K::kill, 1}}, nullptr),
                              mission({{K::kill, 4}}, Ref<GameObject>(engine().find("SpawnPoint0")))};
  ASSERT_TRUE(ui::click("StartGamePlay"));
  EXPECT_FALSE(visible("Missionpanel"));
  EXPECT_TRUE(visible("InGameUI"));
  EXPECT_TRUE(visible("OnClickPause"));
  EXPECT_TRUE(controlsEnabled());
  EXPECT_EQ(engine().timeScale(), 1.0);
  EXPECT_FALSE(musicMuted());
  EXPECT_EQ(objectives().currentMission(), 1);
  EXPECT_EQ(dummies(), 4);
  // The counter text is written in an update, so one frame must pass before it reads "4/0".
  engine().runFrame();
  EXPECT_EQ(ui::findText("EnimyLeftText")->text, "4/0");
}

TEST_F(GameManagerTest, VBeforeTheStatementDoesNothingAndTheStatementsStartSpawnsOnce) {
  openGameplay();
  objectives().AllMissions = {mission({{K::kill, 3}}, Ref<GameObject>(engine().find("SpawnPoint0")))};
  // The ten frames take about 0.17 s, well inside the 2 s wait, so V is pressed and let go before
  // the statement. A start by V and another by the button would spawn 6 dummies; 3 shows that just
  // one took place.
  Input::feedKey(KeyCode::V, true);
  engine().runFrames(10);
  Input::feedKey(KeyCode::V, false);
  EXPECT_FALSE(manager().playStarted());
  EXPECT_EQ(dummies(), 0);
  EXPECT_FALSE(visible("InGameUI"));
  ASSERT_TRUE(engine().runUntil([&] { return visible("Missionpanel"); }, 3));
  ASSERT_TRUE(ui::click("StartGamePlay"));
  EXPECT_EQ(engine().timeScale(), 1.0);
  EXPECT_EQ(dummies(), 3);
  EXPECT_EQ(objectives().TotalEnemies, 3);
}

TEST_F(GameManagerTest, HoldingVWhileTheStatementShowsStartsPlayOnce) {
  openGameplay();
  objectives().AllMissions = {mission({{K::kill, 3}}, Ref<GameObject>(engine().find("SpawnPoint0")))};
  ASSERT_TRUE(engine().runUntil([&] { return visible("Missionpanel"); }, 3));
  Input::feedKey(KeyCode::V, true);
  // Time stands still at this point, but frames still update, which is how the key is read while
  // frozen.
  engine().runFrames(10);
  Input::feedKey(KeyCode::V, false);
  EXPECT_TRUE(manager().playStarted());
  EXPECT_FALSE(visible("Missionpanel"));
  EXPECT_TRUE(visible("InGameUI"));
  EXPECT_EQ(engine().timeScale(), 1.0);
  EXPECT_EQ(dummies(), 3) << "held over ten frames, the first objective spawns once";
  EXPECT_EQ(objectives().TotalEnemies, 3);
}

TEST_F(GameManagerTest, VDuringPauseDoesNotRestartTheMission) {
  toPlay();
  const int spawned = dummies();
  ASSERT_TRUE(ui::click("OnClickPause"));
  Input::feedKey(KeyCode::V, true);
  engine().runFrames(3);
  Input::feedKey(KeyCode::V, false);
  engine().runFrame();
  EXPECT_TRUE(visible("Pausedpanel"));
  EXPECT_EQ(engine().timeScale(), 0.0);
  EXPECT_EQ(dummies(), spawned);
}

TEST_F(GameManagerTest, PauseThenResumeSendsTwoPausepanelEventsAndTheSelectionAd) {
  prefs().setInt("CurrentLevel", 3);
  toPlay();
  // Cleared after play has begun, so the lists compared below hold just what pause and resume
  // sent.
  recorder_->clear();
  ASSERT_TRUE(ui::click("OnClickPause"));
  EXPECT_EQ(engine().timeScale(), 0.0);
  EXPECT_TRUE(visible("Pausedpanel"));
  EXPECT_FALSE(visible("InGameUI"));
  EXPECT_FALSE(controlsEnabled());
  EXPECT_TRUE(musicMuted());
  EXPECT_EQ(firebase(), std::vector<std::string>{"level_started_Pausepanel_3"});
  EXPECT_EQ(lastAd(), AdType::SELECTION);
  EXPECT_TRUE(adOverlayShown());
  EXPECT_EQ(adCalls(), 1);
  EXPECT_TRUE(frontend_->audio().playedClips().size() >= 1u);

  ASSERT_TRUE(ui::click("OnResume"));
  EXPECT_EQ(engine().timeScale(), 1.0);
  EXPECT_FALSE(visible("Pausedpanel"));
  EXPECT_TRUE(visible("InGameUI"));
  EXPECT_TRUE(controlsEnabled());
  EXPECT_FALSE(musicMuted());
  // Resume sends the same event name as the pause, so the list holds it twice; the trailing 3 is
  // CurrentLevel.
  EXPECT_EQ(firebase(), (std::vector<std::string>{"level_started_Pausepanel_3", "level_started_Pausepanel_3"}));
  EXPECT_EQ(adCalls(), 1) << "resume asks for no interstitial";
  // Without the ad layer the banner calls end in the ad guard's line, not in an error escaping.
  EXPECT_TRUE(logs().contains("Ads Not Initialized"));
}

TEST_F(GameManagerTest, FailureShowsThreeSecondsAfterOnFailAfterWithTheGameplayAd) {
  prefs().setInt("CurrentLevel", 4);
  toPlay();
  recorder_->clear();
  manager().OnFailAfter(3.0f);
  const double diedAt = engine().time().time;
  ASSERT_TRUE(engine().runUntil([&] { return visible("Failedpanel"); }, 5));
  EXPECT_NEAR(engine().time().time - diedAt, 3.0, 1.5 / 60);
  EXPECT_EQ(engine().timeScale(), 0.0);
  EXPECT_FALSE(visible("InGameUI"));
  EXPECT_TRUE(musicMuted());
  EXPECT_EQ(firebase(), std::vector<std::string>{"level_failed_Fail_4"});
  EXPECT_EQ(lastAd(), AdType::GP);
  EXPECT_EQ(prefs().getInt("CurrentLevel"), 4) << "failure stores nothing";
}

// Success's level keys: (stored level, unlocked) before -> after, with ten missions.
struct LevelCase {
  // Two rules give the wanted pair: the level goes up by one, and unlocked goes up by one if it is
  // below the new level. From (4, 2): level 5, and 2 < 5, so unlocked 3. From (2, 6): level 3, and
  // 6 stays.
  int level, unlocked;
  int wantLevel, wantUnlocked;
};

class SuccessKeys : public GameManagerTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(SuccessKeys, SuccessAdvancesTheLevelAndUnlocksAtMostOne) {
  const LevelCase c = GetParam();
  prefs().setInt("CurrentLevel", c.level);
  prefs().setInt("Unlocked", c.unlocked);
  toPlay();
  // With ten missions the last index is 9. The table stops at 8, so these rows stay off the random
  // choice made after the last mission.
  ASSERT_EQ(objectives().AllMissions.size(), 10u);
  recorder_->clear();
  manager().OnSucessAfter(2.0f);
  ASSERT_TRUE(engine().runUntil([&] { return visible("Sucesspanel"); }, 5));
  EXPECT_EQ(prefs().getInt("CurrentLevel"), c.wantLevel);
  EXPECT_EQ(prefs().getInt("Unlocked"), c.wantUnlocked);
  EXPECT_EQ(engine().timeScale(), 0.0);
  EXPECT_FALSE(visible("InGameUI"));
  // The event carries the new level, not the finished one: finishing level 0 sends
  // level_completed_Success_1.
  EXPECT_EQ(firebase(), std::vector<std::string>{"level_completed_Success_" + std::to_string(c.wantLevel)});
  EXPECT_EQ(lastAd(), AdType::GP);
  EXPECT_EQ(adCalls(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, SuccessKeys,
                         ::testing::Values(LevelCase{0, 0, 1, 1},                         // the frontier moves one on
                                           LevelCase{3, 3, 4, 4}, LevelCase{2, 6, 3, 6},  // replaying an old level
                                           LevelCase{4, 2, 5, 3},                         // behind: still only one more
                                           LevelCase{8, 8, 9, 9}));

TEST_F(GameManagerTest, TheLastMissionStoresASeededRandomIndexAndUnlocksOnlyAboveIt) {
  // For several seeds: the random index is the run's source's next draw in [0, 10); "Unlocked"
  // grows by one only when that index is above it.
  for (std::uint64_t seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u}) {
    for (int unlocked : {0, 4, 9}) {
      random().seed(seed);
      // Draws the value the game will draw. range(0, 10) leaves 10 out, matching ten missions with
      // indices 0 to 9.
      const int expected = random().range(0, 10);
      prefs().setInt("CurrentLevel", 9);
      prefs().setInt("Unlocked", unlocked);
      toPlay();
      // Seeded again right before OnSucess, because the draw above moved the source on and toPlay
      // may draw as well; without it the two values could differ.
      random().seed(seed);
      manager().OnSucess();
      EXPECT_EQ(prefs().getInt("CurrentLevel"), expected) << "seed " << seed;
      EXPECT_EQ(prefs().getInt("Unlocked"), unlocked < expected ? unlocked + 1 : unlocked)
          << "seed " << seed << " unlocked " << unlocked;
      // OnSucess leaves time frozen, and the next pass waits for the statement in game time, so it
      // would not come with the scale still at 0.
      engine().setTimeScale(1);
    }
  }
}

TEST_F(GameManagerTest, SuccessWithoutAMissionListKeepsTheStoredLevelAndSaysSo) {
  for (const bool handlerGone : {true, false}) {
    SCOPED_TRACE(handlerGone ? "no objectives handler" : "no missions");
    prefs().setInt("CurrentLevel", 4);
    prefs().setInt("Unlocked", 6);
    toPlay();
    // Emptied after toPlay so a matching line can come from OnSucess alone.
    logs().clear();
    // destroyImmediate rather than destroy, as OnSucess is called in the same frame and must
    // already find no handler.
    if (handlerGone) engine().destroyImmediate(objectives().gameObject());
    else objectives().AllMissions.clear();
    manager().OnSucess();
    EXPECT_EQ(prefs().getInt("CurrentLevel"), 4);
    EXPECT_EQ(prefs().getInt("Unlocked"), 6);
    EXPECT_TRUE(visible("Sucesspanel"));
    EXPECT_TRUE(logs().containsSubstring(handlerGone ? "no objectives handler" : "no missions"));
    engine().setTimeScale(1);
  }
}

TEST_F(GameManagerTest, FailureAndSuccessPendingTogetherWhicheverRunsFirstFreezesTheOther) {
  for (const bool failFirst : {true, false}) {
    SCOPED_TRACE(failFirst ? "failure first" : "success first");
    prefs().setInt("CurrentLevel", 0);
    prefs().setInt("Unlocked", 0);
    toPlay();
    // Both calls are pending at once and 2 s apart. They count game time, so the one due at 1 s
    // stops the clock for the one due at 3 s.
    manager().OnFailAfter(failFirst ? 1.0f : 3.0f);
    manager().OnSucessAfter(failFirst ? 3.0f : 1.0f);
    const char* first = failFirst ? "Failedpanel" : "Sucesspanel";
    const char* second = failFirst ? "Sucesspanel" : "Failedpanel";
    ASSERT_TRUE(engine().runUntil([&] { return visible(first); }, 2));
    EXPECT_EQ(engine().timeScale(), 0.0);
    // Ten seconds is far longer than the 2 s gap, so the other call would have run if it counted
    // real time.
    engine().runFor(10.0);
    EXPECT_FALSE(visible(second));
    EXPECT_TRUE(manager().isInvoking(failFirst ? "OnSucess" : "OnFailed")) << "the other stays pending";
    EXPECT_EQ(prefs().getInt("CurrentLevel"), failFirst ? 0 : 1);
    engine().setTimeScale(1);  // as the panels' buttons leave it for the next scene
  }
}

// The scene-leaving buttons: where each goes, time unfrozen, music muted, the event.
struct LeaveCase {
  const char* panelButton;
  bool oneScene;
  int wantScene;
};

class Leaving : public GameManagerTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(Leaving, ButtonsLoadTheirSceneUnfrozenAndReport) {
  const LeaveCase c = GetParam();
  prefs().setInt("CurrentLevel", 6);
  toPlay();
  manager().OneSceneGame = c.oneScene;
  // Pausing sets the time scale to 0, so the 1.0 checked after the click is the button's work.
  ASSERT_TRUE(ui::click("OnClickPause"));
  // Cleared after the pause, which sends the same event name, so the one entry expected below is
  // the leaving button's.
  recorder_->clear();
  if (std::string(c.panelButton) == "OnNext") {
    manager().OnNext();  // the success panel's button; the pause panel has none
  } else {
    ASSERT_TRUE(ui::click(c.panelButton));
  }
  EXPECT_EQ(engine().timeScale(), 1.0);
  EXPECT_TRUE(musicMuted());
  EXPECT_EQ(firebase(), std::vector<std::string>{"level_started_Pausepanel_6"});
  // The scene changes in the next frame, not in the click, so the time scale and mute are checked
  // on the old scene first.
  engine().runFrame();
  EXPECT_EQ(engine().activeSceneIndex(), c.wantScene);
  if (c.wantScene == quillon::kGameplayScene) {
    engine().runFrame();
    EXPECT_FALSE(visible("Pausedpanel")) << "a fresh scene";
  }
}

// The last row alone has oneScene false: OnNext then wants scene 6, the number the test stores as
// CurrentLevel, rather than the gameplay scene.
INSTANTIATE_TEST_SUITE_P(Table, Leaving,
                         ::testing::Values(LeaveCase{"OnMainMenu", true, quillon::kMainMenuScene},
                                           LeaveCase{"OnRestart", true, quillon::kGameplayScene},
                                           LeaveCase{"OnNext", true, quillon::kGameplayScene},
                                           LeaveCase{"OnNext", false, 6}));

// With the ad layer running: resume asks AdMob for the smart banner and hides the big banner;
// each scene-leaving button hides the big banner too.
class GameManagerWithAds : public GameManagerTest {
 protected:
  void SetUp() override {
    ql::Settings s;
    // A fill rate of 1 with 0.1 s latency lets requests load after a short, fixed wait, so the
    // tests don't depend on chance.
    for (const char* f : {"banner", "interstitial", "rewarded"}) {
      s.set(std::string("ads.admob.") + f + ".fill_rate", "1");
      s.set(std::string("ads.admob.") + f + ".latency", "0.1");
    }
    ql::ads::configure(s);
    // The switch and the unit ids are set before the ad manager is created, and the frame at the
    // end lets it start with them.
    QuillonAds::AdmobFill = true;
    AdIDs::AdmobBannerID = "ca-app-pub-0/smart";
    AdIDs::AdmobBigBannerID = "ca-app-pub-0/big";
    // Online the scene's ad placement object asks for the smart banner as the scene starts;
    // offline it stands aside, so the banner calls counted here are the game manager's own.
    ql::settings().set("reachability", "offline");
    engine().instantiate(adManagerTemplate());
    engine().runFrame();
  }
  // A big banner loaded and on screen, as a result panel's placement leaves it.
  void showBigBanner() {
    AdsManagerMainMenu& admob = AdsManagerMainMenu::instance.checked();
    admob.request_Big_banner("ca-app-pub-0/big");
    // The load has to finish while the game is paused, as the tests call this after OnClickPause
    // with the time scale at 0. ASSERT leaves this helper alone, not the test.
    ASSERT_TRUE(engine().runUntil([&] { return admob.checkbigbanner; }, 3)) << "the big banner did not load";
    admob.show_Big_banner();
    ASSERT_TRUE(bigBannerShown());
  }
  // Asks the ad platform what is on screen instead of the game's own flags, so a hide counts only
  // once it has reached the platform.
  bool bigBannerShown() {
    for (const ql::ads::CreativeInfo& c : ql::ads::creatives())
      if (c.unitId == "ca-app-pub-0/big" && c.visible) return true;
    return false;
  }
  int smartBannerRequests() {
    // Counts over the whole request record, so a test compares it with a count taken before; each
    // matching record adds true, that is 1.
    int n = 0;
    for (const ql::ads::RequestRecord& r : ql::ads::requests())
      n += r.network == ql::ads::Network::AdMob && r.format == ql::ads::Format::Banner &&
           r.unitId == "ca-app-pub-0/smart";
    return n;
  }
};

TEST_F(GameManagerWithAds, ResumeRequestsTheSmartBannerAndHidesTheBigOne) {
  toPlay();
  ASSERT_TRUE(ui::click("OnClickPause"));
  showBigBanner();
  const int before = smartBannerRequests();
  ASSERT_TRUE(ui::click("OnResume"));
  EXPECT_FALSE(bigBannerShown());
  EXPECT_FALSE(AdCallingHelper::PanelActivate);
  EXPECT_EQ(smartBannerRequests(), before + 1);
  EXPECT_FALSE(logs().contains("Ads Not Initialized"));
}

TEST_F(GameManagerWithAds, LeavingButtonsHideTheBigBanner) {
  for (const char* button : {"OnMainMenu", "OnRestart", "OnNext"}) {
    SCOPED_TRACE(button);
    toPlay();
    manager().OneSceneGame = true;
    ASSERT_TRUE(ui::click("OnClickPause"));
    showBigBanner();
    if (std::string(button) == "OnNext") manager().OnNext();
    else ASSERT_TRUE(ui::click(button));
    EXPECT_FALSE(bigBannerShown());
    EXPECT_FALSE(logs().contains("Ads Not Initialized"));
    // Lets the pending scene load run before the next pass opens the gameplay scene again.
    engine().runFrame();
  }
}

TEST_F(GameManagerTest, StopTheTimeAfterMutesAndFreezes) {
  toPlay();
  // Acts at once: both effects are checked without a frame in between.
  manager().StopTheTimeAfter();
  EXPECT_EQ(engine().timeScale(), 0.0);
  EXPECT_TRUE(musicMuted());
}

}  // namespace
}  // namespace ql::test
