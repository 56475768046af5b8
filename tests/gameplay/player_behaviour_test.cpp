// PlayerBehaviour on a physics body, headless on the virtual clock: run easing, the block ahead,
// climbable heights and the jump they disable, the jump velocities, crouching under a ceiling,
// friction switching; life and death in the mission scene.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "gameplay/gameplay_fixture.h"
#include "gameplay/input/controller.h"
#include "gameplay/mannequin_player.h"
#include "gameplay/player/player_behaviour.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

using namespace quillon;

namespace {

using ql::KeyCode;

// Puts a player body on flat ground, headless, and lets it come to rest. The tests then feed key
// scripts through the input system, step a fixed number of frames and read the results back from
// the body's velocity, the capsule and the player's public state.
class PlayerTest : public ql::test::EngineTest {
 protected:
  PlayerTest() {
    ql::Screen::setSize(1280, 720);
    input_ = std::make_unique<ql::InputSystem>(engine());
    ui_ = std::make_unique<ql::UiSystem>(engine());
    emptyScene();
    // Centred at y -0.5 with a height of 1, the ground has its top at y 0, so heights in these
    // tests can be read as heights above the feet.
    box("Ground", {0, -0.5f, 0}, {60, 1, 60});
    ql::GameObject& o = ql::test::addPlayerBody(engine());
    ql::test::addMovementController(o);
    engine().createObject("Model").transform().setParent(&o.transform(), false);
    player_ = &o.addComponent<PlayerBehaviour>();
    // The body needs some frames to come to rest; without them a test's first checks could see a
    // player not yet grounded.
    settle();
  }
  ~PlayerTest() override {
    ui_.reset();
    input_.reset();
  }

  // A static box: centre and size.
  ql::GameObject& box(const char* name, glm::vec3 at, glm::vec3 size, const char* tag = nullptr) {
    return ql::test::addStaticBox(engine(), name, at, size, tag);
  }
  // A box whose top lies height above the feet, its near face `ahead` in front (+Z).
  ql::GameObject& step(float height, float ahead, const char* tag = nullptr) {
    // Half the height as centre puts the bottom on the ground, and half the depth of 1 added to
    // ahead puts the near face there: step(0.5, 0.3) fills y 0 to 0.5 and z 0.3 to 1.3.
    return box("Step", {0, height / 2, ahead + 0.5f}, {2, height, 1}, tag);
  }
  void settle() { engine().runFrames(30); }
  void keys(const std::string& script) { input_->setScript(ql::InputScript::parse(script, "keys")); }
  PlayerBehaviour& player() { return *player_; }
  ql::Rigidbody& body() { return *player_->getComponent<ql::Rigidbody>(); }

  std::unique_ptr<ql::InputSystem> input_;
  std::unique_ptr<ql::UiSystem> ui_;
  // Not owned: the component belongs to the player object in the scene.
  PlayerBehaviour* player_ = nullptr;
};

TEST_F(PlayerTest, StandsGroundedWithHighFrictionAndFullLife) {
  EXPECT_TRUE(player().grounded);
  EXPECT_TRUE(player().inMoveState);  // no animator: always in the locomotion state
  EXPECT_NEAR(player().transform().position().y, 0.0f, 0.05f);
  EXPECT_FLOAT_EQ(player().life().life, 100.0f);
  EXPECT_FLOAT_EQ(player().getComponent<ql::CapsuleCollider>()->material().staticFriction, 3.0f);
}

TEST_F(PlayerTest, RunFactorEasesOnlyWithMoveInput) {
  struct Case {
    const char* script;
    float factor, speed;
  } cases[] = {
      {"0 hold W\n", 1.0f, 2.3f},
      {"0 hold W\n0 hold LeftShift\n", 2.0f, 4.6f},
      {"0 hold LeftShift\n", 1.0f, 0.0f},  // running in place is not running
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    player().runKeyPressed = 1.5f;  // halfway, so easing either way shows
    player().transform().setPosition({0, 0, 0});
    body().setVelocity({0, 0, 0});
    // The releases come first so that keys held by the previous case do not carry over into this
    // one.
    input_->setScript(ql::InputScript::parse(std::string("0 release W\n0 release LeftShift\n") + c.script, "k"));
    engine().runFrames(60);
    EXPECT_NEAR(player().runKeyPressed, c.factor, 0.01f);
    const glm::vec3 v = body().velocity();
    // Only the horizontal speed counts; it is 2.3 times the run factor while W is held, so 4.6 at
    // factor 2.
    EXPECT_NEAR(std::hypot(v.x, v.z), c.speed, 0.05f);
    // Friction drops to 0 while walking and is back at 3 when there is no movement.
    EXPECT_FLOAT_EQ(player().getComponent<ql::CapsuleCollider>()->material().dynamicFriction,
                    c.speed > 0 ? 0.0f : 3.0f);
  }
}

TEST_F(PlayerTest, SomethingAheadKeepsTheVelocityAndTheRunFactor) {
  box("Wall", {0, 1, 0.45f}, {4, 2, 0.1f});  // near face 0.4 ahead, within the 0.5 ray
  settle();
  ASSERT_TRUE(player().somethingInFront());
  player().runKeyPressed = 1.5f;
  keys("0 hold W\n0 hold LeftShift\n");
  engine().runFrames(20);
  const glm::vec3 v = body().velocity();
  EXPECT_NEAR(std::hypot(v.x, v.z), 0.0f, 0.05f) << "walked into the wall";
  // 1.5 is neither the walking value 1 nor the running value 2, so easing in either direction
  // would show here.
  EXPECT_FLOAT_EQ(player().runKeyPressed, 1.5f);
}

TEST_F(PlayerTest, ClimbableHeightsAheadDisableTheJump) {
  struct Case {
    float height;
    bool climbHit;
  } cases[] = {{0.2f, false}, {0.5f, true}, {1.0f, true}, {2.0f, true}, {2.3f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    ql::GameObject& s = step(c.height, 0.3f);
    engine().runFrames(2);
    EXPECT_EQ(player().climber().climbHit, c.climbHit);
    keys("0 press Space\n");
    engine().runFrames(3);
    // Both outcomes are checked at once: an upward speed above 1 must appear exactly when no
    // climbable height was found.
    EXPECT_EQ(body().velocity().y > 1.0f, !c.climbHit) << "jump";
    // The step goes before the next height is tried, and the two settles give a player who jumped
    // 60 frames to come down.
    ql::destroy(s);
    settle();
    settle();
  }
}

TEST_F(PlayerTest, JumpReplacesTheVelocity) {
  keys("0 press Space\n");
  engine().runFrames(1);
  // A standing jump gives 7 / 1.1, about 6.36, against 7 when walking. With the 0.3 tolerance the
  // two ranges, up to 6.66 and from 6.7, do not overlap, so neither jump can pass for the other.
  EXPECT_NEAR(body().velocity().y, 7.0f / 1.1f, 0.3f);
  settle();
  settle();
  ASSERT_TRUE(player().grounded);
  keys("0 hold W\n0.2 press Space\n");
  // Stops on the first frame that shows the jump, before gravity has taken much off the upward
  // speed.
  engine().runUntil([&] { return body().velocity().y > 1.0f; }, 1);
  const glm::vec3 v = body().velocity();
  EXPECT_NEAR(v.y, 7.0f, 0.3f);
  EXPECT_GT(v.z, 2.3f) << "the forward push adds to the walk";
}

TEST_F(PlayerTest, CrouchTogglesAndShrinksTheCapsule) {
  keys("0 press C\n");
  engine().runFrames(60);
  EXPECT_TRUE(player().crouch);
  // 1.8 * 0.75 is 1.35, the crouched height.
  EXPECT_NEAR(player().getComponent<ql::CapsuleCollider>()->height, 1.8f * 0.75f, 0.01f);
  keys("0 hold W\n");
  engine().runFrames(60);
  const glm::vec3 v = body().velocity();
  EXPECT_NEAR(std::hypot(v.x, v.z), 1.0f, 0.05f) << "crouch speed";
  keys("0 release W\n0 press Space\n");
  // Two frames are enough for the crouch flag to change; the capsule's height is checked only
  // after 60 more.
  engine().runFrames(2);
  EXPECT_FALSE(player().crouch) << "jump stands up";
  EXPECT_LT(body().velocity().y, 1.0f) << "and does not jump";
  engine().runFrames(60);
  EXPECT_NEAR(player().getComponent<ql::CapsuleCollider>()->height, 1.8f, 0.01f);
}

TEST_F(PlayerTest, LowCeilingKeepsTheCrouch) {
  // 1.6 of room is less than the standing 1.8 but more than the crouched 1.35, so the player
  // crouches with no key pressed.
  box("Ceiling", {0, 1.7f, 0}, {4, 0.2f, 4});  // underside 1.6 above the feet
  engine().runFrames(60);
  EXPECT_TRUE(player().crouch);
  // C would toggle the crouch off and Space would stand up; under the ceiling both must fail.
  for (const char* key : {"C", "Space"}) {
    SCOPED_TRACE(key);
    keys(std::string("0 press ") + key + "\n");
    engine().runFrames(5);
    EXPECT_TRUE(player().crouch);
  }
  EXPECT_LT(player().getComponent<ql::CapsuleCollider>()->height, 1.5f);
}

TEST_F(PlayerTest, DamageKillsAtZeroAndIsIgnoredWhenDead) {
  ql::GameObject& canvas = ql::ui::createCanvas(*engine().activeScene(), "HUD");
  // The fixture's scene has no life bar, so the test supplies one. Its fill is checked without
  // running a frame, so Damage and Revive must update it themselves.
  player().life().LifeBar =
      ql::ui::createImage(canvas, "LifeBar", {0, 0}, {0, 0}, {100, 10}, ql::Color::red()).getComponent<ql::UiImage>();
  player().Damage(60);
  EXPECT_FALSE(player().dead());
  EXPECT_FLOAT_EQ(player().life().LifeBar->fillAmount, 0.4f);
  player().Damage(40);  // exactly what is left
  EXPECT_TRUE(player().dead());
  EXPECT_FLOAT_EQ(player().life().life, 0.0f);
  player().Damage(10);
  EXPECT_FLOAT_EQ(player().life().life, 0.0f);
  EXPECT_FLOAT_EQ(player().life().LifeBar->fillAmount, 0.0f);
  // Dead, the character no longer moves.
  keys("0 hold W\n");
  engine().runFrames(30);
  EXPECT_NEAR(body().velocity().z, 0.0f, 0.05f);
  player().Revive();
  EXPECT_FALSE(player().dead());
  EXPECT_FLOAT_EQ(player().life().life, 100.0f);
  EXPECT_FLOAT_EQ(player().life().LifeBar->fillAmount, 1.0f);
}

// In the mission scene, a kill shows the failure panel three seconds later.
using MissionPlayerTest = ql::test::GameplayTest;

TEST_F(MissionPlayerTest, DeathFailsTheMissionThreeSecondsLater) {
  toPlay();
  ql::GameObject* o = engine().findWithTag("Player");
  ASSERT_TRUE(o);
  PlayerBehaviour* p = o->getComponent<PlayerBehaviour>();
  if (!p) p = &o->addComponent<PlayerBehaviour>();
  engine().runFrames(2);
  p->Damage(p->life().life);
  ASSERT_TRUE(p->dead());
  // The first wait must time out and the second carries on from there, so the panel has to appear
  // between 2.9 and 3.2 seconds after the death.
  EXPECT_FALSE(engine().runUntil([&] { return visible("Failedpanel"); }, 2.9));
  EXPECT_TRUE(engine().runUntil([&] { return visible("Failedpanel"); }, 0.3));
}

}  // namespace
