// The gameplay scene and the mission table: the arena's parts, the named panels and buttons,
// the player with its Controller, the table's shape, and a rescue mission played to success
// with the keyboard walking the player character to the hostage.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "content/enemies.h"
#include "content/level/level_loader.h"
#include "content/missions.h"
#include "gameplay/input/controller.h"
#include "gameplay/missions/objective_trigger.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay_fixture.h"
#include "platform/audio.h"
#include "platform/physics.h"

using namespace quillon;

namespace ql::test {
namespace {

// The tests load the real gameplay scene and then inspect or play it. Each one begins with
// openGameplay, toStatement or toPlay, which build on one another, so the choice sets how far the
// session has gone: scene loaded, statement showing, or play started. A stored "CurrentLevel"
// picks the mission and has to be written before that call. From there a test finds objects by
// name, tag or component, drives them with clicks, messages or keys, runs frames, and reads the
// outcome from the objectives, the panels or the store.
class GameplaySceneTest : public GameplayTest {
 protected:
  // Counts objects by the start of their name. With a start position of 0, rfind can match only at
  // index 0, so "Wall" counts "WallNorth" but not a name with "Wall" further in. An empty prefix
  // would count every object listed.
  int countNamed(const std::string& prefix) {
    int n = 0;
    for (GameObject* o : engine().allObjects())
      if (o->name().rfind(prefix, 0) == 0) ++n;
    return n;
  }
};

TEST_F(GameplaySceneTest, TheArenaHasGroundWallsCoverRampsLedgesAndSpawnPoints) {
  openGameplay();
  for (const char* name :
       {"Ground", "WallNorth", "WallSouth", "WallEast", "WallWest", "PlayerSpawn", "Main Camera", "Directional Light"})
    EXPECT_NE(engine().find(name), nullptr) << name;
  EXPECT_GE(countNamed("Crate"), 10);
  EXPECT_GE(countNamed("Ramp"), 3);
  const auto spawnPoints = engine().findObjectsOfType<quillon::SpawnPoint>();
  // The points are counted twice, by name and by component, so an object that has the name but
  // lacks the SpawnPoint component, or the reverse, shows up as a difference.
  EXPECT_EQ(countNamed(quillon::kSpawnPointPrefix), 16);
  EXPECT_EQ(spawnPoints.size(), 16u);
  const auto ledges = engine().findGameObjectsWithTag("Climbable");
  EXPECT_GE(ledges.size(), 4u);
  for (GameObject* ledge : ledges) EXPECT_NE(ledge->getComponent<MeshRenderer>(), nullptr) << ledge->name();
  // Spawn point i is "SpawnPoint<i>", and everything stands inside the walls.
  for (const quillon::SpawnPoint* point : spawnPoints) {
    EXPECT_EQ(point->name(), quillon::kSpawnPointPrefix + std::to_string(point->index));
    const glm::vec3 p = point->transform().position();
    // The larger of |x| and |z| bounds both axes in one comparison: a point at x 20, z -28 gives
    // 28 and passes, while exactly 29 on either axis fails.
    EXPECT_LT(std::max(std::abs(p.x), std::abs(p.z)), 29.0f) << point->index;
  }
}

// Each mission plays in its own place, with that place's ambience looping under the music.
TEST_F(GameplaySceneTest, EachMissionLoadsItsPlaceAndItsAmbience) {
  const struct {
    int mission;
    const char* level;
    const char* landmark;  // an object only that place has
  } cases[] = {{0, "arena", "ContainerNorthWest"}, {2, "warehouse", "LoadingDock"}, {3, "street", "Car0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // Checks the table before the scene is loaded, so a mission moved to another place stops here
    // and not at a missing landmark.
    ASSERT_EQ(quillon::missionLevel(c.mission), c.level);
    // Must come before openGameplay: the place is chosen while the scene loads, and a later write
    // would leave the previous mission's place standing.
    prefs().setInt("CurrentLevel", c.mission);
    openGameplay();
    EXPECT_NE(engine().find(c.landmark), nullptr);
    EXPECT_EQ(countNamed(quillon::kSpawnPointPrefix), 16);
    EXPECT_NE(engine().find("PistolPickup"), nullptr);
    GameObject* ambience = engine().find("Ambience");
    ASSERT_NE(ambience, nullptr);
    const AudioSource* source = ambience->getComponent<AudioSource>();
    // A fatal check, because the next lines read through both source and its clip.
    ASSERT_TRUE(source && source->clip);
    EXPECT_EQ(source->clip->name, std::string("ambient_") + c.level);
    EXPECT_TRUE(source->loop);
  }
}

TEST_F(GameplaySceneTest, PanelsAndButtonsCarryTheirFieldAndHandlerNames) {
  // With only the statement up, other panels may be hidden, so the names are looked up among
  // inactive objects too.
  toStatement();
  for (const char* name :
       {"Missionpanel", "Pausedpanel", "Failedpanel", "Sucesspanel", "InGameUI", "Controls", "Statment",
        "EnimyLeftText", "StartGamePlay", "OnClickPause", "OnResume", "OnNext", "OnRestart", "OnMainMenu"})
    EXPECT_NE(engine().findIncludingInactive(name), nullptr) << name;
  // Every panel's buttons reach the game manager.
  EXPECT_TRUE(ui::click("StartGamePlay"));
  // The clicks follow the order of a session: start, pause, resume. OnNext and OnMainMenu are only
  // looked up by name here, not clicked.
  EXPECT_TRUE(ui::click("OnClickPause"));
  EXPECT_TRUE(ui::click("OnResume"));
  // Calling the manager directly brings up the failed panel without having to lose a fight first,
  // and the restart button is then clicked with that panel showing.
  manager().OnFailed();
  EXPECT_TRUE(visible("Failedpanel"));
  EXPECT_TRUE(ui::click("OnRestart"));
}

TEST_F(GameplaySceneTest, ThePlayerCarriesTheControllerWithButtonsTheScreenOffers) {
  openGameplay();
  GameObject* player = engine().findWithTag("Player");
  ASSERT_NE(player, nullptr);
  Controller* c = player->getComponent<Controller>();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->MobileInput);
  // Each of the five actions needs both a key code and a button string; a default KeyCode::None or
  // an empty string fails.
  for (const KeyInfo* k : {&c->JumpKey, &c->ShootKey, &c->CrouchKey, &c->AimKey, &c->ReloadKey}) {
    EXPECT_NE(k->key, KeyCode::None);
    EXPECT_FALSE(k->keyString.empty());
  }
  // The aim button shows once a weapon is drawn: the pistol at the player's feet is picked up
  // and drawn in the first frames.
  ASSERT_TRUE(
      engine().runUntil([&] { return player->getComponent<PlayerBehaviour>()->inventory().equippedWeapon; }, 1.0));
  // One more frame after the weapon is equipped lets the scene react to it before the buttons are
  // collected.
  engine().runFrame();
  std::set<std::string> onScreen;
  for (OnScreenButton* b : engine().findObjectsOfType<OnScreenButton>()) onScreen.insert(b->buttonName);
  for (const char* name : {"Jump", "Fire", "Crouch", "Aim", "Reload"}) EXPECT_TRUE(onScreen.count(name)) << name;
}

TEST_F(GameplaySceneTest, ControlsAndTheHudLeaveTheBannerAndTheFrameRateLineFree) {
  openGameplay();
  GameObject* controls = engine().findIncludingInactive("Controls");
  ASSERT_NE(controls, nullptr);
  for (const glm::ivec2 screen : {glm::ivec2{1280, 720}, glm::ivec2{1920, 1080}, glm::ivec2{1024, 768}}) {
    SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
    // The rectangles are read again after each resize, so the layout has to hold for all three
    // shapes.
    Screen::setSize(screen.x, screen.y);
    // The smart banner at the bottom, full width: 32, 50 or 90 pixels by the screen's height.
    const float banner = screen.y <= 400 ? 32.0f : (screen.y <= 720 ? 50.0f : 90.0f);
    for (OnScreenButton* b : engine().findObjectsOfType<OnScreenButton>()) {
      const Rect r = b->gameObject().getComponent<RectTransform>()->screenRect();
      // y grows downward, so y + height is the bottom edge. At 1280x720 the banner takes 50 and
      // the limit is 670; at 1920x1080 it takes 90 and the limit is 990.
      EXPECT_LE(r.y + r.height, screen.y - banner) << b->buttonName;
    }
    const Rect stick = engine().findIncludingInactive("Joystick")->getComponent<RectTransform>()->screenRect();
    EXPECT_LE(stick.y + stick.height, screen.y - banner) << "joystick";
    // The frame-rate line is a tenth of the screen high from the top; the counter starts below.
    const Rect counter = engine().findIncludingInactive("EnemyCounter")->getComponent<RectTransform>()->screenRect();
    // The tenth is integer arithmetic: 720 gives 72 + 4 = 76, and 768 gives 76 + 4 = 80.
    EXPECT_GE(counter.y, screen.y * 10 / 100 + 4);
  }
  // The size is set on Screen itself and not on an object of this test, so the loop would
  // otherwise leave 1024x768 in force.
  Screen::setSize(1280, 720);
}

TEST_F(GameplaySceneTest, TheTableHasTenMissionsOfGrowingKillObjectivesAndSomeTriggers) {
  openGameplay();
  const auto& missions = objectives().AllMissions;
  ASSERT_EQ(static_cast<int>(missions.size()), quillon::missionCount());
  EXPECT_GE(quillon::missionCount(), 10);
  int rescues = 0, secures = 0, previousLargest = 0;
  std::set<std::string> statements;
  for (std::size_t m = 0; m < missions.size(); ++m) {
    EXPECT_EQ(missions[m].Statment, quillon::missionStatement(static_cast<int>(m)));
    statements.insert(missions[m].Statment);
    // Fatal, since front() on an empty vector is undefined.
    ASSERT_FALSE(missions[m].Objectives.empty()) << m;
    EXPECT_EQ(missions[m].Objectives.front().ObjectiveType, ObjectiveTypes::kill) << "every mission opens with a fight";
    int largest = 0;
    for (const Objective& o : missions[m].Objectives) {
      ASSERT_FALSE(o.AssociatedObjects.empty());
      for (const AssociateObject& e : o.AssociatedObjects) {
        EXPECT_TRUE(e.AssociatedObject) << m;
        EXPECT_TRUE(e.AssociatedObjectLocation) << m;
      }
      if (o.ObjectiveType == ObjectiveTypes::kill)
        largest = std::max(largest, static_cast<int>(o.AssociatedObjects.size()));
      if (o.ObjectiveType == ObjectiveTypes::rescue) ++rescues;
      if (o.ObjectiveType == ObjectiveTypes::secure) ++secures;
    }
    // Compares the largest single kill objective, not the sum: kills of 3 and 4 count as 4, and
    // the next mission needs at least 4. Equal sizes pass.
    EXPECT_GE(largest, previousLargest) << "kill objectives grow from mission to mission (" << m << ")";
    previousLargest = largest;
  }
  // The loop would accept a table that never grows, so this asks that the last mission's largest
  // fight exceed the first mission's opening one.
  EXPECT_GT(previousLargest, static_cast<int>(missions.front().Objectives.front().AssociatedObjects.size()));
  EXPECT_EQ(statements.size(), missions.size()) << "every statement is its own";
  EXPECT_GE(rescues, 2);
  EXPECT_GE(secures, 2);
  // Valid indices end at missionCount() - 1, so the count itself is the first that must throw.
  EXPECT_THROW(quillon::missionStatement(quillon::missionCount()), std::out_of_range);
}

TEST_F(GameplaySceneTest, ARescueMissionIsPlayedToSuccessByWalkingToTheHostage) {
  prefs().setInt("CurrentLevel", 1);  // "Pilot": a kill objective, then a rescue
  toPlay();
  // Death is sent straight to each enemy, skipping damage, which finishes the kill objective. The
  // frame after it clears the bodies and lets the rescue, index 1, begin.
  for (GameObject* e : engine().findGameObjectsWithTag("Enemy")) e->sendMessage("OnDeath");
  engine().runFrame();
  ASSERT_EQ(objectives().currentObjective(), 1);
  EXPECT_TRUE(engine().findGameObjectsWithTag("Enemy").empty()) << "the kill objective's bodies are cleared";
  auto triggers = engine().findObjectsOfType<ObjectiveTrigger>();
  ASSERT_EQ(triggers.size(), 1u);
  const glm::vec3 hostage = triggers[0]->transform().position();
  // The hostage is the pilot on a static capsule: solid, but no body to shove.
  GameObject& pilot = triggers[0]->gameObject();
  EXPECT_NE(pilot.transform().find("Pilot"), nullptr);
  EXPECT_NE(pilot.getComponent<CapsuleCollider>(), nullptr);
  EXPECT_EQ(pilot.getComponent<Rigidbody>(), nullptr);
  GameObject& player = *engine().findWithTag("Player");

  // Walk with the keyboard (the Controller's desktop axes): first along X, then along Z.
  const auto walk = [&](KeyCode plus, KeyCode minus, int axis) {
    // The cap ends the walk if something blocks the player, so the later checks fail and the test
    // does not hang.
    for (int frame = 0; frame < 1200; ++frame) {
      const float d = hostage[axis] - player.transform().position()[axis];
      // The distance is signed and measured anew each frame. With the target at 4 and the player
      // at 1, d is 3 and the plus key is held; past the target d turns negative and the keys swap.
      if (std::abs(d) < 0.5f) break;
      Input::feedKey(plus, d > 0);
      Input::feedKey(minus, d < 0);
      engine().runFrame();
    }
    // Both keys go up and a frame runs, so that no movement from this axis carries into the next
    // walk.
    Input::feedKey(plus, false);
    Input::feedKey(minus, false);
    engine().runFrame();
  };
  const glm::vec3 from = player.transform().position();
  // Guards the test itself: if the hostage were already near, success would say nothing about
  // walking.
  EXPECT_GT(glm::distance(from, hostage), 3.0f) << "the hostage is out of reach at the start";
  walk(KeyCode::D, KeyCode::A, 0);
  walk(KeyCode::W, KeyCode::S, 2);
  EXPECT_GT(glm::distance(player.transform().position(), from), 3.0f) << "the keyboard moved the player";
  EXPECT_TRUE(triggers[0]->reached());
  ASSERT_TRUE(engine().runUntil([&] { return visible("Sucesspanel"); }, 3));
  EXPECT_EQ(prefs().getInt("CurrentLevel"), 2);
}

TEST_F(GameplaySceneTest, AnEnemyReportsItsDeathOnce) {
  toPlay();  // mission 0 opens with two enemies
  auto enemies = engine().findGameObjectsWithTag("Enemy");
  ASSERT_EQ(enemies.size(), 2u);
  enemies[0]->sendMessage("OnDeath");
  // The repeat must not count. Two enemies less one leaves 1; if both messages counted, the number
  // would reach 0 and the objective would be complete.
  enemies[0]->sendMessage("OnDeath");
  EXPECT_FALSE(quillon::isLiveEnemy(*enemies[0]));
  EXPECT_TRUE(quillon::isLiveEnemy(*enemies[1]));
  EXPECT_EQ(objectives().enemies, 1);
  EXPECT_EQ(objectives().currentObjective(), 0);
}

TEST_F(GameplaySceneTest, APlaceholderEnemyReportsItsDeathOnceAndLiesDown) {
  toPlay();
  GameObject& body = engine().instantiate(quillon::enemyTemplate(), glm::vec3(3, 0, 3), glm::quat(1, 0, 0, 0));
  // Read after the spawn, so the comparison holds whether or not instantiating an enemy changes
  // the count.
  const int before = objectives().enemies;
  body.sendMessage("OnDeath");
  body.sendMessage("OnDeath");
  EXPECT_TRUE(body.getComponent<quillon::PlaceholderEnemy>()->dead());
  EXPECT_FALSE(quillon::isLiveEnemy(body));
  EXPECT_EQ(objectives().enemies, before - 1);
  EXPECT_NEAR(body.transform().eulerAngles().x, 90.0f, 0.5f) << "the body lies down";
}

TEST_F(GameplaySceneTest, ThePlayerStandsStillWhileTimeIsFrozen) {
  toStatement();
  GameObject& player = *engine().findWithTag("Player");
  const glm::vec3 at = player.transform().position();
  Input::feedKey(KeyCode::D, true);
  engine().runFor(1.0);
  // Exact equality, with no tolerance: a whole second with the key held may not move the player at
  // all.
  EXPECT_EQ(player.transform().position(), at);
  Input::feedKey(KeyCode::D, false);
}

}  // namespace
}  // namespace ql::test
