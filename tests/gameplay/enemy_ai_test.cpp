// Enemy AI on a navigation mesh, headless on the virtual clock: sight and the hunt, the attack
// timer, attack states and damage, projectiles, death reported once, and the mission scene's
// enemies killing an idle player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/enemies.h"
#include "content/missions.h"
#include "gameplay/enemies/ai_character_control_type_two.h"
#include "gameplay/enemies/fireball.h"
#include "gameplay/enemies/my_ai_character_simple.h"
#include "gameplay/health/health_manager.h"
#include "gameplay/missions/objectives_handler.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay_fixture.h"
#include "platform/animation.h"
#include "platform/model.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "support/frontend_fixture.h"

using namespace quillon;

namespace ql::test {
namespace {

using glm::vec3;

// A 40 x 40 m floor (top at y = 0) and a tall block nobody can climb.
void buildFloor(Scene& s) {
  // The collider is centred on the object, so the floor at y = -0.5 and 1 m thick has its top at
  // 0, and the tower at y = 2 and 4 m tall stands on it with its top at y = 4.
  auto box = [&](const char* name, vec3 pos, vec3 size) {
    GameObject& o = s.createObject(name);
    o.transform().setPosition(pos);
    o.addComponent<BoxCollider>().size = size;
  };
  box("Floor", {0, -0.5f, 0}, {40, 1, 40});
  box("Tower", {-12, 2, -12}, {4, 4, 4});
}

class EnemyAiTest : public FrontendTest {
 protected:
  EnemyAiTest() {
    engine().registerScene({0, "floor", buildFloor});
    engine().loadSceneNow(0);
    engine().runFrame();
    player_ = &engine().createObject("Player");
    player_->setTag("Player");
    player_->transform().setPosition({0, 0, 0});
    victim_ = &player_->addComponent<PlayerBehaviour>();
  }

  // The player starts at the origin, so the position also sets the distance. The speed of 3, the
  // delay of 2 s and the damage of 7 are what the timings and life values in the tests are worked
  // out from, so changing one here moves their limits.
  MyAICharacterSimple& enemy(vec3 at, float range = 10.0f, float stopping = 1.5f) {
    engine().beginBuild();
    GameObject& o = engine().createObject("Enemy");
    o.setTag("Enemy");
    o.transform().setPosition(at);
    NavMeshAgent& agent = o.addComponent<NavMeshAgent>();
    agent.speed = 3.0f;
    agent.stoppingDistance = stopping;
    MyAICharacterSimple& ai = o.addComponent<MyAICharacterSimple>();
    ai.Range = range;
    ai.AttackDelay = 2.0f;
    ai.damage_float = 7;
    engine().endBuild();
    return ai;
  }

  // Leaves height out, so a player 4 m up on the tower counts by the ground distance alone.
  float flat(const GameObject& a, const GameObject& b) {
    const vec3 d = a.transform().position() - b.transform().position();
    return glm::length(glm::vec2(d.x, d.z));
  }

  GameObject* player_ = nullptr;
  PlayerBehaviour* victim_ = nullptr;
};

TEST_F(EnemyAiTest, FindsThePlayerByTagAndHuntsOnlyWithinRange) {
  // The first second runs at 12 m against a Range of 8, so the enemy must stand. The player then
  // moves to 6 m away, inside it, and 1.5 s at up to 3 m/s closes the gap.
  MyAICharacterSimple& ai = enemy({12, 0, 0}, 8.0f);
  engine().runFor(1.0);
  EXPECT_EQ(ai.target.get(), player_);
  EXPECT_FALSE(ai.seen);
  EXPECT_NEAR(ai.transform().position().x, 12.0f, 0.05f) << "out of range: it stands";
  EXPECT_FALSE(ai.agent->updateRotation) << "the enemy turns itself";
  player_->transform().setPosition({6, 0, 0});
  engine().runFor(1.5);
  EXPECT_TRUE(ai.seen);
  EXPECT_LT(flat(ai.gameObject(), *player_), 4.0f);
  // It faces the player, upright.
  const vec3 f = ai.transform().forward();
  EXPECT_LT(f.x, -0.9f);
  EXPECT_NEAR(f.y, 0.0f, 1e-4f);
  // Without FollowOnceSeen it gives up once the player is out of range again.
  player_->transform().setPosition({-15, 0, 15});
  // The enemy is now more than 15 m from the player, well past the 8 m, and two frames are enough
  // for seen to drop.
  engine().runFrames(2);
  EXPECT_FALSE(ai.seen);
}

TEST_F(EnemyAiTest, ShotFromOutsideRangeWithFollowOnceSeenItHuntsForGood) {
  struct Case {
    bool followOnceSeen;
    bool keepsChasing;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.followOnceSeen);
    MyAICharacterSimple& ai = enemy({15, 0, 15}, 5.0f);
    ai.FollowOnceSeen = c.followOnceSeen;
    engine().runFor(0.5);
    ASSERT_FALSE(ai.seen);
    ai.gameObject().sendMessage("StartFollow");  // what its health says when it is shot
    // Checked before a frame runs, because the message sets seen at once; what FollowOnceSeen
    // decides is whether it survives the range check in the following frames, at about 21 m
    // against a Range of 5.
    EXPECT_TRUE(ai.seen);
    const float start = flat(ai.gameObject(), *player_);
    engine().runFor(3.0);
    EXPECT_EQ(ai.seen, c.keepsChasing);
    if (c.keepsChasing) {
      EXPECT_LT(flat(ai.gameObject(), *player_), start - 5.0f) << "it came for the player from beyond its range";
    }
    engine().destroyImmediate(ai.gameObject());
  }
}

TEST_F(EnemyAiTest, TheFirstBlowAtStoppingDistanceComesAfterTheFullDelay) {
  MyAICharacterSimple& ai = enemy({4, 0, 0});
  // Time of arrival: the first frame at the stopping distance (within the reach).
  double arrived = -1;
  ASSERT_TRUE(engine().runUntil([&] { return flat(ai.gameObject(), *player_) <= 1.5f + 0.2f; }, 5.0));
  arrived = engine().time().time;
  ASSERT_TRUE(engine().runUntil([&] { return ai.attacks() > 0; }, 5.0));
  const double firstBlow = engine().time().time;
  // Reaching the player doesn't bring a blow by itself; a timer that began at zero would strike on
  // arrival. The blow may come 1.9 to 2.5 s after arrival, as the arrival test and the frame steps
  // are approximate.
  EXPECT_GE(firstBlow - arrived, 2.0 - 0.1) << "the timer starts full";
  EXPECT_LE(firstBlow - arrived, 2.0 + 0.5);
  EXPECT_FLOAT_EQ(victim_->life().life, 100.0f - 7.0f);
  // Then one blow every AttackDelay (and a frame: the frame of a blow does not count down).
  engine().runFor(4.2);
  // Two more cycles take 2 * (2 + 1/60) = 4.03 s and a third would need 6.05 s, so 4.2 s leaves
  // exactly two more blows: three in total, 3 * 7 = 21.
  EXPECT_EQ(ai.attacks(), 3);
  EXPECT_FLOAT_EQ(victim_->life().life, 100.0f - 21.0f);
}

TEST_F(EnemyAiTest, AttackStatesAreOptionalAndARayThatHitsNothingDealsNone) {
  std::string error;
  const ModelPtr model = sharedModel("enemy", &error);
  ASSERT_TRUE(model) << error;
  const ControllerPtr controller = loadAnimatorController(animatorsFolder() + "/enemy.json", &error);
  ASSERT_TRUE(controller) << error;
  struct Case {
    const char* what;
    std::vector<std::string> states;
    bool useRaycast;
    bool damages;
    const char* stateAfter;  // the base layer's state soon after the blow
  };
  const Case cases[] = {
      {"no attack states: a blow without an animation", {}, false, true, "Grounded"},
      {"one attack state", {"Kick"}, false, true, "Kick"},
      {"a ray in front that hits nothing", {"Punch"}, true, false, "Punch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    victim_->Revive();
    victim_->life().life = 100.0f;
    MyAICharacterSimple& ai = enemy({3, 0, 0});
    ai.AttackState = c.states;
    ai.UseRaycast = c.useRaycast;
    // With UseRaycast the blow lands on what a ray on this layer mask meets. 1 << 5 is bit 5
    // alone, so the ray comes back empty, yet attacks() still counts and the timer still restarts.
    ai.AttackLayer = 1 << 5;  // nothing is on that layer
    GameObject& holder = instantiateModel(*model, ai.gameObject());
    Animator& anim = holder.transform().child(0)->gameObject().addComponent<Animator>();
    anim.setClips(model->clips);
    anim.setController(controller);
    // enemy() made the AI before this model was attached, so the animator is handed over by hand.
    // The clips go in before the controller whose states play them.
    ai.m_animator = &anim;
    ASSERT_TRUE(engine().runUntil([&] { return ai.attacks() > 0; }, 6.0));
    engine().runFor(0.3);
    EXPECT_EQ(victim_->life().life < 100.0f, c.damages);
    EXPECT_EQ(anim.currentStateInfo(0).name, c.stateAfter);
    if (c.useRaycast) {
      EXPECT_EQ(ai.lastVictim(), nullptr);
    }
    EXPECT_GT(ai.DelayTimer, 0.0f) << "the timer restarted";
    engine().destroyImmediate(ai.gameObject());
  }
}

TEST_F(EnemyAiTest, AVictimWithHealthTakesTheHealthDamageFirst) {
  HealthManager& h = player_->addComponent<HealthManager>();
  h.Health = 100.0f;
  MyAICharacterSimple& ai = enemy({3, 0, 0});
  // With a HealthManager on the player the blow takes damage_int from it: 100 - 3 = 97. The 7 in
  // damage_float would have gone to the player's life, which stays at 100. The different numbers
  // show which path was taken.
  ai.damage_int = 3;
  ASSERT_TRUE(engine().runUntil([&] { return ai.attacks() > 0; }, 6.0));
  EXPECT_FLOAT_EQ(h.health, 97.0f);
  EXPECT_FLOAT_EQ(victim_->life().life, 100.0f) << "the player's own life is for victims without health";
}

TEST_F(EnemyAiTest, ATargetOutOfReachIsNeverHitFromBelow) {
  // The player on top of the tower: the agent walks to the foot of it and waits there.
  player_->transform().setPosition({-12, 4, -12});
  MyAICharacterSimple& ai = enemy({0, 0, 0}, 30.0f);
  // Eight seconds cover about 15 m of walking at 3 m/s and leave longer than the 2 s delay
  // afterwards, so an enemy that could strike from the foot would have done it.
  engine().runFor(8.0);
  EXPECT_TRUE(ai.seen);
  // The tower's sides are 2 m from its centre, where the player stands, so the agent can't come
  // within the stopping distance plus slack on the ground.
  EXPECT_GT(flat(ai.gameObject(), *player_), 1.5f + MyAICharacterSimple::kReachSlack);
  EXPECT_EQ(ai.attacks(), 0);
  EXPECT_FLOAT_EQ(victim_->life().life, 100.0f);
}

TEST_F(EnemyAiTest, DeathIsReportedOnceEvenWhenTwoShotsLandInOneFrame) {
  GameObject& handlerObject = engine().createObject("ObjectivesHandler");
  ObjectivesHandler& handler = handlerObject.addComponent<ObjectivesHandler>();
  handler.enemies = 2;
  handler.TotalEnemies = 2;
  MyAICharacterSimple& ai = enemy({5, 0, 0});
  ai.DeathState = {"DeathBack"};
  // Weak references taken while the enemy is alive: they turn false when the objects go. After the
  // death the ai reference must not be used, which is why the messages go through body.
  Ref<GameObject> body(&ai.gameObject());
  Ref<NavMeshAgent> agent(ai.agent.get());
  engine().runFrames(3);
  // Both messages arrive with no frame between them, so the component still exists for the second
  // and has to ignore it by itself; the count goes from 2 to 1, not to 0.
  body->sendMessage("OnDeath");
  body->sendMessage("OnDeath");
  EXPECT_EQ(handler.enemies, 1);
  engine().runFrame();
  EXPECT_FALSE(agent) << "the agent goes at once";
  EXPECT_EQ(body->getComponent<MyAICharacterSimple>(), nullptr) << "and the AI with it";
  body->sendMessage("OnDeath");
  EXPECT_EQ(handler.enemies, 1);
  // With the frame above, this reaches about 2.8 s after death and the next run about 3.2 s, one
  // on either side of the 3 s.
  engine().runFor(2.8);
  EXPECT_TRUE(body) << "the body stays a while";
  engine().runFor(0.4);
  EXPECT_FALSE(body) << "removed 3 s after death";
}

TEST_F(EnemyAiTest, AThrowerHitsWithAFireballFromItsStoppingDistance) {
  MyAICharacterSimple& ai = enemy({10, 0, 0}, 15.0f, 6.0f);
  ai.projectile = quillon::fireballTemplate();
  ai.AttackState = {"Throw"};
  // The player needs a body for the fireball to hit.
  player_->addComponent<Rigidbody>().isKinematic = true;
  CapsuleCollider& c = player_->addComponent<CapsuleCollider>();
  c.radius = 0.3f;
  c.height = 1.8f;
  c.center = {0, 0.9f, 0};
  ASSERT_TRUE(engine().runUntil([&] { return ai.attacks() > 0; }, 6.0));
  EXPECT_GT(flat(ai.gameObject(), *player_), 5.0f) << "thrown from afar";
  EXPECT_FLOAT_EQ(victim_->life().life, 100.0f) << "the damage flies with the fireball";
  // Checked in the frame of the throw: one fireball in flight and life still at 100. The 7 points
  // come off when it arrives, leaving 93.
  EXPECT_EQ(engine().findObjectsOfType<Fireball>().size(), 1u);
  ASSERT_TRUE(engine().runUntil([&] { return victim_->life().life < 100.0f; }, 2.0));
  EXPECT_FLOAT_EQ(victim_->life().life, 93.0f);
  engine().runFrame();
  EXPECT_TRUE(engine().findObjectsOfType<Fireball>().empty()) << "spent on the hit";
}

TEST_F(EnemyAiTest, TheSimpleFollowerChasesItsTargetWithoutAttacking) {
  engine().beginBuild();
  GameObject& o = engine().createObject("Follower");
  o.transform().setPosition({8, 0, 0});
  NavMeshAgent& agent = o.addComponent<NavMeshAgent>();
  agent.stoppingDistance = 1.0f;
  AICharacterControlTypeTwo& f = o.addComponent<AICharacterControlTypeTwo>();
  f.Range = 10.0f;
  engine().endBuild();
  engine().runFor(1.0);
  // The player is 8 m away, inside the Range of 10, and carries the tag, so standing still shows
  // this component waits for SetTarget.
  EXPECT_NEAR(o.transform().position().x, 8.0f, 0.05f) << "no target is looked up";
  f.SetTarget(player_);
  engine().runFor(4.0);
  EXPECT_LT(flat(o, *player_), 1.6f);
  EXPECT_TRUE(logs().containsSubstring("speed: "));
  EXPECT_FLOAT_EQ(victim_->life().life, 100.0f);
}

// ---- the mission scene's enemies

class MissionEnemiesTest : public GameplayTest {};

TEST_F(MissionEnemiesTest, EnemiesKillAnIdlePlayerAndTheFailurePanelFollowsThreeSecondsLater) {
  toPlay();
  GameObject* player = engine().findWithTag("Player");
  ASSERT_TRUE(player);
  PlayerBehaviour* p = player->getComponent<PlayerBehaviour>();
  if (!p) p = &player->addComponent<PlayerBehaviour>();
  // Two brutes of the hardest row right beside the player.
  const quillon::EnemyKind* brute = quillon::enemyKindNamed("Brute");
  ASSERT_TRUE(brute);
  const glm::vec3 at = player->transform().position();
  // One on either side at 3 m; glm::quat takes w first, so (1, 0, 0, 0) is no rotation.
  for (float dx : {3.0f, -3.0f})
    engine().instantiate(quillon::enemyTemplate(*brute, 4), at + glm::vec3(dx, 0, 0), glm::quat(1, 0, 0, 0));
  ASSERT_TRUE(engine().runUntil([&] { return p->dead(); }, 120.0)) << "life " << p->life().life;
  const double died = engine().time().time;
  ASSERT_TRUE(engine().runUntil([&] { return visible("Failedpanel"); }, 5.0));
  EXPECT_NEAR(engine().time().time - died, 3.0, 0.1);
}

// Headless nobody sees the enemies: their animators run the states their blows are timed by
// but leave the bones alone; the player's rig is posed all the same.
TEST_F(MissionEnemiesTest, UnseenEnemiesAttackOnTheirStatesWithoutPosingTheirBones) {
  toPlay();
  GameObject* player = engine().findWithTag("Player");
  ASSERT_TRUE(player);
  Animator* playerAnimator = player->getComponentInChildren<Animator>();
  ASSERT_TRUE(playerAnimator);
  EXPECT_EQ(playerAnimator->cullingMode, AnimatorCullingMode::AlwaysAnimate);
  const quillon::EnemyKind* brute = quillon::enemyKindNamed("Brute");
  ASSERT_TRUE(brute);
  GameObject& o = engine().instantiate(quillon::enemyTemplate(*brute, 4),
                                       player->transform().position() + glm::vec3(4, 0, 0), glm::quat(1, 0, 0, 0));
  Animator* animator = o.getComponentInChildren<Animator>();
  ASSERT_TRUE(animator);
  EXPECT_EQ(animator->cullingMode, AnimatorCullingMode::CullUpdateTransforms);
  engine().runFrame();  // bound to its rig
  Transform* leg = animator->boneTransform("LeftUpperLeg");
  ASSERT_TRUE(leg);
  const glm::quat rest = leg->localRotation;
  bool moved = false;
  // runUntil calls this again and again, so it also serves to watch the bone: moved stays true
  // once the leg has left its rest pose, even if it came back before the blow.
  auto attacking = [&] {
    moved = moved || leg->localRotation != rest;
    const AnimatorStateInfo s = animator->currentStateInfo(0);
    return s.isName("Punch") || s.isName("Kick");
  };
  ASSERT_TRUE(engine().runUntil(attacking, 30.0)) << "the brute never struck";
  EXPECT_TRUE(animator->isCulled());
  EXPECT_FALSE(moved) << "a culled enemy's bones stay";
  EXPECT_FALSE(playerAnimator->isCulled());
}

TEST_F(MissionEnemiesTest, ASpawnPointOffTheMeshGoesToTheNearestPointAndSaysSo) {
  toPlay();
  const quillon::EnemyKind* thrower = quillon::enemyKindNamed("Thrower");
  ASSERT_TRUE(thrower);
  // Outside the arena's walls, beyond the agents' own reach of the mesh.
  GameObject& o = engine().instantiate(quillon::enemyTemplate(*thrower, 1), glm::vec3(45, 0, 0), glm::quat(1, 0, 0, 0));
  EXPECT_TRUE(logs().containsSubstring("Thrower spawn point (45.0, 0.0, 0.0) is off the navigation mesh: moved"));
  // Started at x = 45, so a result under 31 shows the move was made when the enemy was created,
  // before a frame ran.
  EXPECT_LT(o.transform().position().x, 31.0f);
  engine().runFrame();
  EXPECT_TRUE(o.getComponent<NavMeshAgent>()->isOnNavMesh()) << "it joined the crowd";
}

TEST_F(MissionEnemiesTest, TheDamageScaleSettingScalesEveryBlow) {
  const quillon::EnemyKind* brute = quillon::enemyKindNamed("Brute");
  ASSERT_TRUE(brute);
  toPlay();
  struct Case {
    float scale;
    int expected;
  };
  // Half damage rounds up in whole numbers: a damage of 7 gives (7 + 1) / 2 = 4, and 8 gives 9 / 2
  // = 4 as well.
  for (const Case c :
       {Case{1.0f, brute->level(2).damage}, Case{0.5f, (brute->level(2).damage + 1) / 2}, Case{0.0f, 0}}) {
    quillon::setEnemyDamageScale(c.scale);
    GameObject& o = engine().instantiate(quillon::enemyTemplate(*brute, 2), glm::vec3(0, 0, 5), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(o.getComponent<MyAICharacterSimple>()->damage_float, c.expected) << c.scale;
    EXPECT_EQ(o.getComponent<MyAICharacterSimple>()->damage_int, c.expected) << c.scale;
  }
}

}  // namespace
}  // namespace ql::test
