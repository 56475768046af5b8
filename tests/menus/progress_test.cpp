// Stored progress and level selection: which levels open, the clamp of "Unlocked", the choice of
// a level, mission groups, the mission-success rules, and what reset and new game leave alone.
#include <gtest/gtest.h>

#include <set>

#include "content/missions.h"
#include "menus/global_scripts.h"
#include "menus/level_selection.h"
#include "menus/main_scene.h"
#include "menus/menu_fixture.h"

using namespace quillon;

namespace {

using ql::GameObject;
using ql::test::MenuTest;

// Drives level selection through the real menu. Objects are looked up by name and numbered from
// zero, so "Level3" and "Lock3" belong to the fourth level.
class LevelKeysTest : public MenuTest {
 protected:
  LevelSelection& selection() { return *object("LevelSelection").getComponent<LevelSelection>(); }
  // Asks for both signs of an open level: a usable button and a hidden lock. A level whose button
  // works while its lock still shows counts as closed.
  bool levelOpen(int i) {
    auto* b = object("Level" + std::to_string(i)).getComponent<ql::Button>();
    return b->isInteractable() && !object("Lock" + std::to_string(i)).activeSelf();
  }
  // Walks the mission table, not the panel's own list, so every mission needs a "Level" and a
  // "Lock" object with its number.
  int openCount() {
    int n = 0;
    for (int i = 0; i < quillon::missionCount(); ++i) n += levelOpen(i) ? 1 : 0;
    return n;
  }
  // Runs one frame after the click, before callers read the locks. A failed ASSERT leaves only
  // this helper, so the calling test would carry on without that frame.
  void showSelection() {
    ASSERT_TRUE(ql::ui::click("Playbtn"));
    engine().runFrame();
  }
};

// "Unlocked" is the index of the highest open level, not a count: 0 already opens level 0, and a
// value n opens n + 1 levels.
TEST_F(LevelKeysTest, FreshInstallOpensOnlyTheFirstLevel) {
  openMenu();
  showSelection();
  EXPECT_EQ(selection().Levels.size(), static_cast<std::size_t>(quillon::missionCount()));
  EXPECT_GE(quillon::missionCount(), 10);
  EXPECT_TRUE(levelOpen(0));
  EXPECT_EQ(openCount(), 1);
  EXPECT_EQ(Progress::currentLevel(), 0);
  EXPECT_FALSE(ql::ui::click("Level1"));  // locked: nothing happens
  EXPECT_TRUE(visible("LevelSelection"));
  EXPECT_TRUE(logs().contains("called: 0"));
  EXPECT_FALSE(logs().contains("called: 1"));
}

TEST_F(LevelKeysTest, UnlockedBeyondTheLastButtonIsClampedInStorageButOpensEveryButton) {
  // With the ten missions of the table: "Unlocked" 12 is stored as 9 and opens all ten.
  const int levels = quillon::missionCount();
  ql::prefs().setInt("Unlocked", levels + 2);
  openMenu();
  showSelection();
  EXPECT_EQ(ql::prefs().getInt("Unlocked"), levels - 1);
  EXPECT_EQ(openCount(), levels);
  // The component still holds the 12 it read for this showing, while storage already says 9. Code
  // that needs the clamped number must read storage or wait for the next showing.
  EXPECT_EQ(selection().unlockedLevels(), levels + 2);
  // The next visit reads the clamped value.
  ASSERT_TRUE(ql::ui::click("BackMain"));
  // The second showing reads 9, and indices 0 to 9 are still all ten buttons, so the clamp costs
  // the player nothing.
  showSelection();
  EXPECT_EQ(selection().unlockedLevels(), levels - 1);
  EXPECT_EQ(openCount(), levels);
}

TEST_F(LevelKeysTest, ShowingThePanelAgainRecomputesLocksFromStorage) {
  openMenu();
  showSelection();
  EXPECT_EQ(openCount(), 1);
  // Changed behind the panel's back while it is up. After leaving and returning, 4 opens levels 0
  // to 4, which makes five.
  ql::prefs().setInt("Unlocked", 4);
  ASSERT_TRUE(ql::ui::click("BackMain"));
  showSelection();
  EXPECT_EQ(openCount(), 5);
  EXPECT_TRUE(levelOpen(4));
  EXPECT_FALSE(levelOpen(5));
}

TEST_F(LevelKeysTest, ChoosingALevelStoresItAndShowsThePlayPanel) {
  ql::prefs().setInt("Unlocked", 5);
  openMenu();
  showSelection();
  // The button, the stored value, the static index and the event name all count from zero; only
  // the text for the player counts from one, so index 3 reads "Level 4".
  ASSERT_TRUE(ql::ui::click("Level3"));
  EXPECT_EQ(Progress::currentLevel(), 3);
  EXPECT_EQ(GlobalScripts::CurrLevelIndex, 3);
  EXPECT_TRUE(visible("PlayPanel"));
  EXPECT_FALSE(visible("LevelSelection"));
  EXPECT_FALSE(visible("MainMenuPanel"));
  // The level text is read only after a frame, whereas the panels have already switched when the
  // click returns.
  engine().runFrame();
  EXPECT_EQ(ql::ui::findText("PlayLevelText")->text, "Level 4");
  EXPECT_EQ(firebase().back(), "level_started_LevelSelection_3");
}

TEST_F(LevelKeysTest, TheMenuStartsWithTheStoredLevel) {
  // Six differs from both the static's starting value of 1 and an unset 0, so the last check can
  // pass only if the menu copied the stored level.
  ql::prefs().setInt("CurrentLevel", 6);
  EXPECT_EQ(GlobalScripts::CurrLevelIndex, 1);  // before any menu
  openMenu();
  EXPECT_EQ(GlobalScripts::CurrLevelIndex, 6);
}

TEST_F(LevelKeysTest, ResetAndNewGameLeaveCurrentLevelAndUnlocked) {
  // Three different non-zero values, so that a handler clearing or overwriting the wrong key shows
  // up.
  ql::prefs().setInt("CurrentLevel", 4);
  ql::prefs().setInt("Unlocked", 6);
  ql::prefs().setInt("CurrentMission", 3);
  openMenu();
  GameObject& controller = object(quillon::kMainSceneObject);
  ASSERT_EQ(controller.sendMessage("OnReset"), 1);
  // The default of -1 tells a stored 0 from a key that was deleted.
  EXPECT_EQ(ql::prefs().getInt("CurrentMission", -1), 0);
  // Reset zeroes the index in memory but not the stored level, so the two differ (0 and 4) until
  // something loads or stores the level again.
  EXPECT_EQ(GlobalScripts::CurrLevelIndex, 0);
  EXPECT_EQ(Progress::currentLevel(), 4);
  EXPECT_EQ(Progress::unlocked(), 6);

  // Set again because OnReset left it at 0; otherwise the check after new game would pass even if
  // the handler did nothing.
  ql::prefs().setInt("CurrentMission", 3);
  ASSERT_EQ(controller.sendMessage("OnClickNewGame"), 1);
  EXPECT_TRUE(visible("loading"));
  engine().runFrame();
  EXPECT_EQ(engine().activeSceneIndex(), quillon::kGameplayScene);
  EXPECT_EQ(ql::prefs().getInt("CurrentMission", -1), 0);
  EXPECT_EQ(Progress::currentLevel(), 4);
  EXPECT_EQ(Progress::unlocked(), 6);
}

// Continue and new game load the gameplay scene at once, with or without a loading overlay.
TEST_F(LevelKeysTest, ContinueAndNewGameLoadWithoutALoadingOverlay) {
  for (const char* handler : {"OnClickContinue", "OnClickNewGame"}) {
    SCOPED_TRACE(handler);
    openMenu();
    // Cleared after the menu opens and before the handler runs, so the handler meets a null
    // overlay. Each pass opens the menu again because the one before ended in the gameplay scene.
    MainScene::instance->loading = nullptr;
    object(quillon::kMainSceneObject).sendMessage(handler);
    engine().runFrame();
    EXPECT_EQ(engine().activeSceneIndex(), quillon::kGameplayScene);
  }
}

// ---------------------------------------------------------------------------------------------
// Mission groups

class MissionModeTest : public ql::test::EngineTest {
 protected:
  // Builds a small panel by hand with three missions of five levels. Its parts are direct children
  // of the panel, so hiding a container here does not hide any level button.
  MissionModeTest() {
    ql::prefs().close();
    ql::prefs().open("");
    emptyScene();
    GameObject& panel = engine().createObject("Missions");
    // Kept inactive until show(), so that every list below is filled before the panel is first
    // activated.
    panel.setActive(false);
    sel = &panel.addComponent<LevelSelection>();
    sel->IsMissionBased = true;
    // Mission 0 is open from the start; each later one opens when "Unlocked" passes the entry
    // before its own. Six is past 5 and opens mission 1, and 11 is past 10 and opens mission 2.
    sel->LevelsMissionWise = {5, 10, 15};
    auto make = [&](const std::string& name, bool button) -> GameObject& {
      GameObject& o = panel.createChild(name);
      if (button) o.addComponent<ql::Button>();
      return o;
    };
    for (int m = 0; m < 3; ++m) {
      sel->Missions.emplace_back(&make("Mission" + std::to_string(m), true));
      sel->MissionLocks.emplace_back(&make("MissionLock" + std::to_string(m), false));
      sel->LevelsContainer.emplace_back(&make("Container" + std::to_string(m), false));
    }
    for (int l = 0; l < 15; ++l) {
      sel->Levels.emplace_back(&make("Level" + std::to_string(l), true));
      sel->LevelLocks.emplace_back(&make("Lock" + std::to_string(l), false));
    }
    sel->BackMain = &make("BackMain", true);
    sel->BackMissions = &make("BackMissions", true);
  }
  std::vector<bool> missionsOpen() const {
    std::vector<bool> out;
    for (std::size_t i = 0; i < sel->Missions.size(); ++i)
      out.push_back(sel->Missions[i]->getComponent<ql::Button>()->interactable && !sel->MissionLocks[i]->activeSelf());
    return out;
  }
  void show() {
    sel->gameObject().setActive(true);
    engine().runFrame();
  }
  // Points at the component on the panel object; the fixture does not free it.
  LevelSelection* sel = nullptr;
};

TEST_F(MissionModeTest, MissionsOpenFromTheirLevelThresholds) {
  struct Case {
    int unlocked;
    int missions;
    std::vector<bool> open;
  };
  const Case cases[] = {
      {0, 0, {true, false, false}},                                // fresh install: mission 0 always open
      {4, 0, {true, false, false}}, {5, 0, {true, false, false}},  // the threshold itself is not past it
      {6, 1, {true, true, false}},  {11, 2, {true, true, true}},  {14, 2, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unlocked);
    // Hidden first so that show() activates the panel afresh for each case instead of finding it
    // already active.
    sel->gameObject().setActive(false);
    ql::prefs().setInt("Unlocked", c.unlocked);
    show();
    EXPECT_EQ(sel->unlockedMissions(), c.missions);
    EXPECT_EQ(missionsOpen(), c.open);
    for (const auto& container : sel->LevelsContainer) EXPECT_FALSE(container->activeSelf());
    for (const auto& mission : sel->Missions) EXPECT_TRUE(mission->activeSelf());
  }
}

TEST_F(MissionModeTest, EnteringAMissionShowsItsLevelsAndTheBackButton) {
  show();
  EXPECT_FALSE(sel->BackMissions->activeSelf());
  EXPECT_TRUE(sel->BackMain->activeSelf());
  // Called directly, not through the mission's button, so the test needs no unlocked levels to
  // enter mission 1.
  sel->SelectMission(1);
  EXPECT_TRUE(sel->LevelsContainer[1]->activeSelf());
  EXPECT_FALSE(sel->LevelsContainer[0]->activeSelf());
  EXPECT_TRUE(sel->BackMissions->activeSelf());
  EXPECT_FALSE(sel->BackMain->activeSelf());
  for (const auto& mission : sel->Missions) EXPECT_FALSE(mission->activeSelf());

  // Changed while the player is inside a mission, to show that going back recomputes the locks: 6
  // is past the threshold of 5, so mission 1 is now open.
  ql::prefs().setInt("Unlocked", 6);
  sel->OnBackToMissions();
  EXPECT_FALSE(sel->LevelsContainer[1]->activeSelf());
  EXPECT_FALSE(sel->BackMissions->activeSelf());
  EXPECT_TRUE(sel->BackMain->activeSelf());
  EXPECT_EQ(missionsOpen(), (std::vector<bool>{true, true, false}));
}

// ---------------------------------------------------------------------------------------------
// Mission-success rules

class SuccessRulesTest : public ql::test::EngineTest {
 protected:
  SuccessRulesTest() {
    ql::prefs().close();
    ql::prefs().open("");
  }
};

// The current level moves on by one, and "Unlocked" grows by one only if the new level lies above
// it. From 3 with 1 unlocked, 4 is above 1, so it becomes 2, not 4; from 1 with 5 unlocked, 2 is
// not above 5 and nothing opens.
TEST_F(SuccessRulesTest, NextLevelAndOneMoreUnlock) {
  struct Case {
    int current, unlocked, missions;
    int nextCurrent, nextUnlocked;
  };
  const Case cases[] = {
      {0, 0, 10, 1, 1},                    // the last unlocked level done: exactly one more
      {2, 2, 10, 3, 3}, {1, 5, 10, 2, 5},  // replaying an earlier level unlocks nothing
      {8, 8, 10, 9, 9}, {3, 1, 10, 4, 2},  // "Unlocked" behind: it grows by one only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << "/" << c.unlocked);
    Progress::setCurrentLevel(c.current);
    Progress::setUnlocked(c.unlocked);
    EXPECT_EQ(Progress::advanceAfterSuccess(c.missions), c.nextCurrent);
    EXPECT_EQ(Progress::currentLevel(), c.nextCurrent);
    EXPECT_EQ(Progress::unlocked(), c.nextUnlocked);
  }
}

TEST_F(SuccessRulesTest, AfterTheLastMissionARandomMissionAndNoUnlockUnlessAbove) {
  std::set<int> seen;
  // Fixed seeds make the random picks repeatable from run to run.
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    ql::random().seed(seed);
    Progress::setCurrentLevel(9);
    Progress::setUnlocked(9);
    const int next = Progress::advanceAfterSuccess(10);
    EXPECT_GE(next, 0);
    EXPECT_LT(next, 10);
    // The picks run from 0 to 9, so none can lie above 9 and nothing more may open.
    EXPECT_EQ(Progress::unlocked(), 9);
    seen.insert(next);

    // Both values are set again because the call above stored its own pick as the current level.
    Progress::setCurrentLevel(9);
    Progress::setUnlocked(3);
    const int other = Progress::advanceAfterSuccess(10);
    // The same rule as for an ordinary success: a pick of 7 is above 3 and raises it to 4, while a
    // pick of 2 leaves it at 3.
    EXPECT_EQ(Progress::unlocked(), other > 3 ? 4 : 3);
  }
  EXPECT_GT(seen.size(), 3u);  // it is a random pick, not a fixed one
}

TEST_F(SuccessRulesTest, EarningsAddUpAndSaturate) {
  EXPECT_EQ(Progress::addTotalEarning(150), 150);
  EXPECT_EQ(Progress::addTotalEarning(50), 200);
  // Ten below the largest int, so adding 100 would overflow; the total must stop at the maximum
  // instead of wrapping to a negative sum.
  Progress::setTotalEarning(std::numeric_limits<int>::max() - 10);
  EXPECT_EQ(Progress::addTotalEarning(100), std::numeric_limits<int>::max());
}

}  // namespace
