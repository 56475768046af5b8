// ObjectivesHandler: spawning an objective's entries, the kill count, moving on, clearing the
// last objective's creatures, the success report 2 s after the last objective, bad indexes and
// failed spawns.
#include <gtest/gtest.h>

#include "gameplay/missions/objective_trigger.h"
#include "gameplay_fixture.h"

using namespace quillon;

namespace ql::test {
namespace {

using K = ObjectiveTypes;

// Drives the objectives handler through the real start of play: each test supplies its own
// missions, clicks the start button and then reports kills or progress by hand. EnemyKilled only
// counts, so creatures stay in the scene until their objective is cleared. Moving to the next
// objective happens within the call that completes the current one, while removed creatures go at
// the end of the frame. Counters can therefore be read at once, but creature counts need a frame
// first.
class ObjectivesTest : public GameplayTest {
 protected:
  // The statement is up when a test begins.
  void SetUp() override { toStatement(); }
  // The handler holds missions; play starts mission "CurrentLevel".
  void play(std::vector<Mission> missions, int level = 0) {
    // Both the missions and the level must be set before the click, since the click is what starts
    // the mission they describe.
    objectives().AllMissions = std::move(missions);
    prefs().setInt("CurrentLevel", level);
    // A failed ASSERT in a helper returns from the helper only; the calling test carries on.
    ASSERT_TRUE(ui::click("StartGamePlay"));
    engine().runFrame();
  }
  Ref<GameObject> point() {
    GameObject* p = engine().find("SpawnPoint3");
    // EXPECT is used because ASSERT needs a function returning void.
    EXPECT_NE(p, nullptr);
    return Ref<GameObject>(p);
  }
};

TEST_F(ObjectivesTest, AKillObjectiveOfThreeMovesOnAtTheThirdKill) {
  play({mission({{K::kill, 3}, {K::kill, 2}}, point())});
  // enemies counts down the kills still needed, while TotalEnemies keeps the objective's full
  // number.
  EXPECT_EQ(objectives().enemies, 3);
  EXPECT_EQ(objectives().TotalEnemies, 3);
  EXPECT_EQ(dummies(), 3);
  for (GameObject* d : engine().findGameObjectsWithTag("Enemy"))
    EXPECT_EQ(d->transform().position(), engine().find("SpawnPoint3")->transform().position());

  objectives().EnemyKilled();
  objectives().EnemyKilled();
  EXPECT_EQ(objectives().currentObjective(), 0);
  EXPECT_EQ(objectives().enemies, 1);
  objectives().EnemyKilled();
  // No frame has run since the third kill, so the move to the next objective is immediate.
  EXPECT_EQ(objectives().currentObjective(), 1);
  EXPECT_EQ(objectives().enemies, 2);
  EXPECT_EQ(objectives().TotalEnemies, 2);
  engine().runFrame();  // destroys take effect at the end of the frame
  EXPECT_EQ(dummies(), 2) << "the first objective's creatures are removed, the second's spawned";
}

TEST_F(ObjectivesTest, TheLastObjectiveReportsSuccessTwoSecondsLaterAndKeepsItsCreatures) {
  play({mission({{K::kill, 1}, {K::kill, 2}}, point()), mission({{K::kill, 1}}, point())});
  objectives().EnemyKilled();
  objectives().EnemyKilled();
  objectives().EnemyKilled();
  // Taken right after the last kill, with no frame in between, so the delay is measured from the
  // call that scheduled the report.
  const double killedAt = engine().time().time;
  EXPECT_TRUE(manager().isInvoking("OnSucess"));
  ASSERT_TRUE(engine().runUntil([&] { return visible("Sucesspanel"); }, 5));
  // The panel can only be seen at a frame boundary, so the tolerance is one and a half frames at
  // 60 per second, 0.025 s.
  EXPECT_NEAR(engine().time().time - killedAt, ObjectivesHandler::kSuccessDelay, 1.5 / 60);
  EXPECT_EQ(dummies(), 2) << "the last objective's creatures stay on success";
}

TEST_F(ObjectivesTest, RescueAndSecureKeepTheCountersAndOnlyProgressedCompletesThem) {
  play({mission({{K::kill, 2}, {K::rescue, 1}, {K::secure, 1}, {K::kill, 4}}, point())});
  objectives().EnemyKilled();
  objectives().EnemyKilled();
  EXPECT_EQ(objectives().currentObjective(), 1);
  // The finished kill objective's numbers, 2 in total and 0 left, stand through the rescue and
  // secure objectives until the next kill objective replaces them with 4.
  EXPECT_EQ(objectives().TotalEnemies, 2);
  EXPECT_EQ(objectives().enemies, 0);
  engine().runFor(3.0);
  EXPECT_EQ(objectives().currentObjective(), 1) << "a rescue objective has no completion of its own";
  objectives().Progressed();
  EXPECT_EQ(objectives().currentObjective(), 2);
  EXPECT_EQ(objectives().TotalEnemies, 2);
  objectives().Progressed();
  EXPECT_EQ(objectives().currentObjective(), 3);
  EXPECT_EQ(objectives().enemies, 4);
  EXPECT_EQ(objectives().TotalEnemies, 4);
  EXPECT_FALSE(manager().isInvoking("OnSucess"));
}

TEST_F(ObjectivesTest, AMissionWithoutObjectivesStartsNothingAndNeverSucceeds) {
  play({Mission{"empty", "nothing to do", {}}});
  EXPECT_EQ(dummies(), 0);
  EXPECT_EQ(objectives().enemies, 0);
  EXPECT_EQ(objectives().TotalEnemies, 0);
  // Far longer than the success delay, so a report scheduled at the start would have shown by now.
  engine().runFor(10.0);
  EXPECT_FALSE(visible("Sucesspanel"));
  EXPECT_FALSE(manager().isInvoking("OnSucess"));
}

TEST_F(ObjectivesTest, IndexesOutsideTheTableAreIgnored) {
  play({mission({{K::kill, 2}}, point())}, 0);
  ObjectivesHandler& h = objectives();
  // With one mission of one objective, 0 is the only valid index; 1 is the first past the end and
  // -1 lies below the start.
  for (int bad : {-1, 1, 7}) {
    h.InitMission(bad);
    h.InitObjective(bad);
    h.ClearObjective(bad);
  }
  engine().runFrame();
  EXPECT_EQ(h.currentMission(), 0);
  EXPECT_EQ(h.currentObjective(), 0);
  // The two creatures are still there, so neither a second spawn nor a clear came from the bad
  // indexes.
  EXPECT_EQ(dummies(), 2);
  EXPECT_EQ(h.enemies, 2);
  EXPECT_EQ(h.GetStatment(3), "");
  EXPECT_TRUE(logs().containsSubstring("no mission 3"));
  EXPECT_EQ(h.GetStatment(0), "statement");
}

TEST_F(ObjectivesTest, AFailedSpawnIsLoggedSkippedAndStillCounted) {
  Mission m = mission({{K::kill, 3}}, point());
  // Entry 0 is left whole, so one creature spawns and the two broken entries fail in different
  // ways. The edits come before play, which hands the handler its own copy of the mission.
  m.Objectives[0].AssociatedObjects[1].AssociatedObjectLocation.reset();  // nowhere to spawn
  m.Objectives[0].AssociatedObjects[2].AssociatedObject = Template{};     // nothing to spawn
  play({m});
  EXPECT_EQ(dummies(), 1);
  EXPECT_EQ(objectives().enemies, 3) << "entries that spawned nothing count too";
  EXPECT_EQ(objectives().TotalEnemies, 3);
  // The scene's ad placement object reaches the absent ad layer (the ad guard's line): not a
  // spawn error.
  auto errors = logs().texts(LogLevel::Error);
  std::erase(errors, std::string("Ads Not Initialized"));
  // One error per broken entry, in entry order: the first names the template that had no location,
  // the second has no template to name.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("Dummy"), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1], "Creature is not Created");
  EXPECT_FALSE(objectives().AllMissions[0].Objectives[0].AssociatedObjects[1].Creature);
}

TEST_F(ObjectivesTest, ATriggerCompletesItsObjectiveOnceWhenThePlayerArrives) {
  Mission m = mission({{K::rescue, 1}, {K::kill, 1}}, point());
  m.Objectives[0].AssociatedObjects[0].AssociatedObject =
      Template{"Hostage", [](GameObject& o) { o.addComponent<ObjectiveTrigger>().radius = 2.0f; }};
  play({m});
  GameObject* hostage = engine().find("Hostage(Clone)");
  ASSERT_NE(hostage, nullptr);
  GameObject& player = *engine().findWithTag("Player");
  // The offset is horizontal, so the distance is 2.5 against a radius of 2.
  player.transform().setPosition(hostage->transform().position() + glm::vec3(2.5f, 0, 0));
  engine().runFrames(3);
  EXPECT_EQ(objectives().currentObjective(), 0) << "2.5 m is outside the radius";
  // 1.5 across and 3 up is about 3.35 in a straight line, outside the radius, so this passes only
  // when height is left out.
  player.transform().setPosition(hostage->transform().position() + glm::vec3(1.5f, 3.0f, 0));
  engine().runFrame();
  EXPECT_EQ(objectives().currentObjective(), 1) << "height does not count";
  EXPECT_EQ(objectives().enemies, 1);
  // The player stays within reach for these frames. A second completion would finish the kill
  // objective too and schedule the success report, which the last check rules out.
  engine().runFrames(3);
  EXPECT_EQ(objectives().currentObjective(), 1);
  EXPECT_FALSE(manager().isInvoking("OnSucess"));
}

TEST_F(ObjectivesTest, TheCounterShowsTotalSlashKilledAndZerosBeforeAnyKillObjective) {
  play({mission({{K::secure, 1}, {K::kill, 5}}, point())});
  EXPECT_EQ(ui::findText("EnimyLeftText")->text, "0/0");
  // Completes the secure objective, so the kill objective of 5 begins and fills the counters.
  objectives().Progressed();
  objectives().EnemyKilled();
  objectives().EnemyKilled();
  objectives().EnemyKilled();
  // The label is read after a frame, which gives it the chance to take up the new counts: 5 in
  // total, 2 left, so 3 killed.
  engine().runFrame();
  EXPECT_EQ(ui::findText("EnimyLeftText")->text, "5/3");
}

}  // namespace
}  // namespace ql::test
