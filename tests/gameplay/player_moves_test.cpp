// The player as the game builds it: the mannequin with the player's animator under a dynamic
// capsule, headless on the virtual clock, driven through the controller's keys: ledges climbed
// by the climb clip's events and the path maker, the fall ragdoll and the get-up, death's
// ragdoll, footsteps from the foot bones and the animation listener's events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "gameplay/helpers/scene_helpers.h"
#include "gameplay/input/controller.h"
#include "gameplay/mannequin_player.h"
#include "gameplay/player/player_animation_listener.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay/player/ragdoll_helper.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/model.h"
#include "platform/physics.h"
#include "platform/ragdoll.h"
#include "support/frontend_fixture.h"

using namespace quillon;

namespace {

using State = RagdollHelper::RagdollState;

// Each test gets a fresh scene with one player standing on flat ground, and the helpers below
// place obstacles, feed keys and read the state back. Tests that change the player and then loop
// over cases must bring it back to a standing start themselves, since the constructor runs once
// per test.
class PlayerMovesTest : public ql::test::FrontendTest {
 protected:
  PlayerMovesTest() {
    emptyScene();
    // Centred half a unit down and one unit thick, so the top face is at y = 0 and heights in the
    // tests can be read as heights above the ground. It has to exist before the player, which
    // would otherwise start by falling.
    box("Ground", {0, -0.5f, 0}, {60, 1, 60});
    const ql::test::MannequinPlayer m = ql::test::addMannequinPlayer(engine());
    animator_ = m.animator;
    player_ = m.player;
    // Half a second of game time, so that the capsule is at rest and grounded before a test
    // begins.
    engine().runFrames(30);
  }

  ql::GameObject& box(const char* name, glm::vec3 at, glm::vec3 size, const char* tag = nullptr) {
    return ql::test::addStaticBox(engine(), name, at, size, tag);
  }
  // A box whose top lies height above the ground, its near face `ahead` in front (+Z).
  ql::GameObject& step(float height, float ahead, const char* tag = nullptr) {
    // For height 1.2 and ahead 0.35 the centre is (0, 0.6, 0.85): the box is 1 deep, so it reaches
    // from z = 0.35 to 1.35, with its top at 1.2.
    return box("Step", {0, height / 2, ahead + 0.5f}, {2, height, 1}, tag);
  }
  void keys(const std::string& script) { frontend_->input().setScript(ql::InputScript::parse(script, "keys")); }
  PlayerBehaviour& player() { return *player_; }
  RagdollHelper& ragdoll() { return *player_->ragdollh; }
  ql::Rigidbody& body() { return *player_->getComponent<ql::Rigidbody>(); }
  ql::Rigidbody& hips() { return *player_->hips(); }
  glm::vec3 position() { return player_->transform().position(); }
  // Drops the player from height and runs until the ragdoll lies still on the ground.
  void fallAndSettle(float height) {
    // Any earlier speed is cleared below, so the speed at the switch comes from this drop alone.
    player().transform().setPosition({0, height, 0});
    body().setVelocity({0, 0, 0});
    ASSERT_TRUE(engine().runUntil([&] { return player().ragdolled(); }, 3)) << "no ragdoll";
    int still = 0;
    ASSERT_TRUE(engine().runUntil(
        [&] {
          // One slow reading is not enough, because a tumbling body can pause for a moment. Eleven
          // in a row below 0.2 are needed, and a single faster one starts the count again.
          still = glm::length(hips().velocity()) < 0.2f ? still + 1 : 0;
          return still > 10;
        },
        10))
        << "the ragdoll never came to rest";
  }
  // A running total over the played clips, not a count since the last call, so a test compares two
  // readings to see whether new steps sounded.
  int footstepsPlayed() {
    const auto clips = frontend_->audio().playedClips();
    return static_cast<int>(std::count(clips.begin(), clips.end(), "footstep_1"));
  }

  ql::Animator* animator_ = nullptr;
  PlayerBehaviour* player_ = nullptr;
};

TEST_F(PlayerMovesTest, FindsItsPartsOnTheMannequin) {
  EXPECT_TRUE(player().ragdollh);
  EXPECT_TRUE(player().climber().pathMaker);
  // Fatal, unlike its neighbours, because the next line indexes the first element.
  ASSERT_EQ(player().boneRb.size(), 11u);
  EXPECT_EQ(player().boneRb[0]->gameObject().name(), "Hips");
  EXPECT_TRUE(player().hipsParent);
  EXPECT_TRUE(player().footsteps().leftFoot && player().footsteps().rightFoot);
  EXPECT_TRUE(animator_->getComponent<PlayerAnimationListener>());
  EXPECT_EQ(ragdoll().state, State::animated);
  for (const auto& b : player().boneRb) EXPECT_TRUE(b->isKinematic) << b->gameObject().name();
  EXPECT_TRUE(player().grounded);
  EXPECT_NEAR(position().y, 0.0f, 0.05f);
  EXPECT_TRUE(player().inMoveState);
}

// The rows change one condition at a time: a climb needs a height strictly above 1, the tag, and
// either the key or automatic climbing.
TEST_F(PlayerMovesTest, ALedgeIsClimbedOnlyWhenItIsHigherThanOne) {
  struct Case {
    const char* what;
    float height;
    const char* tag;
    bool automatic, press;
    bool climbed;
  } cases[] = {
      {"exactly 1 above the feet", 1.0f, "Climbable", false, true, false},
      {"1.2 above the feet", 1.2f, "Climbable", false, true, true},
      {"not tagged", 1.2f, nullptr, false, true, false},
      {"without the key", 1.2f, "Climbable", false, false, false},
      {"automatic climbing, without the key", 1.2f, "Climbable", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before may have left the player on top of its step, so each one starts again from
    // the origin.
    player().transform().setPosition({0, 0, 0});
    body().setVelocity({0, 0, 0});
    player().controller->automaticClimb = c.automatic;
    // The player settles here before the step exists, so nothing can be climbed early, even with
    // automatic climbing on.
    engine().runFrames(30);
    ql::GameObject& s = step(c.height, 0.35f, c.tag);
    engine().runFrames(2);
    // Holds for every row, including the untagged and the too low step. A refused climb is
    // therefore due to the condition in the row and not to the step being out of reach.
    ASSERT_TRUE(player().climber().climbHit);
    if (c.press) keys("0 press Space\n");
    engine().runFrames(2);
    EXPECT_EQ(player().climbing(), c.climbed);
    // Checked whether or not the climb starts: pressing Space in front of a step that is refused
    // must not turn into a jump either.
    EXPECT_LT(body().velocity().y, 1.0f) << "the climbable height keeps the jump off";
    if (c.climbed) {
      EXPECT_TRUE(player().climber().pathMaker->play);
      EXPECT_TRUE(engine().runUntil([&] { return animator_->currentStateInfo(0).isName("Climb"); }, 0.5));
      // The climb is over when the path stops playing. The frames after it give the animator time
      // to return to Grounded before the position is measured.
      ASSERT_TRUE(engine().runUntil([&] { return !player().climber().pathMaker->play; }, 3)) << "the path never ended";
    }
    engine().runFrames(120);
    EXPECT_TRUE(animator_->currentStateInfo(0).isName("Grounded"));
    EXPECT_TRUE(player().grounded);
    const glm::vec3 p = position();
    if (c.climbed) {
      EXPECT_NEAR(p.y, c.height, 0.06f) << "stands on the top";
      EXPECT_GT(p.z, 0.35f + 0.3f) << "the capsule is over the ledge";
    } else {
      EXPECT_NEAR(p.y, 0.0f, 0.06f);
      EXPECT_LT(p.z, 0.35f);
    }
    // The path makes the body kinematic while it plays; left that way, the body would no longer
    // answer to gravity in the next case.
    EXPECT_FALSE(body().isKinematic);
    ql::destroy(s);
    // Without this frame the old step would still stand there when the next case begins.
    engine().runFrame();  // gone at the end of the frame
  }
}

TEST_F(PlayerMovesTest, OnlyAFallFasterThanFifteenRagdolls) {
  player().transform().setPosition({0, 3.0f, 0});  // lands at about 11 units per second
  engine().runFrames(120);
  EXPECT_FALSE(player().ragdolled());
  EXPECT_TRUE(player().grounded);

  // Animated, the bone bodies and every collider on the bones are off: the capsule meets the world.
  const auto boneColliders = [&] { return hips().gameObject().getComponentsInChildren<ql::Collider>(true); };
  for (const auto& b : player().boneRb) EXPECT_FALSE(b->enabled()) << b->gameObject().name();
  for (const ql::Collider* c : boneColliders()) EXPECT_FALSE(c->enabled()) << c->gameObject().name();

  // Landing speed grows with the square root of the height: four times the height of the first
  // drop doubles its 11 to about 22, so 15 is passed well above the ground.
  player().transform().setPosition({0, 12.0f, 0});
  float lastVelocity = 0;
  ASSERT_TRUE(engine().runUntil(
      [&] {
        // Read only before the switch, so it keeps the last speed of the capsule's own fall. That
        // can lie slightly to either side of 15, hence the band from 14 to 16.
        if (!player().ragdolled()) lastVelocity = body().velocity().y;
        return player().ragdolled();
      },
      3));
  EXPECT_LT(lastVelocity, -14.0f);
  EXPECT_GT(lastVelocity, -16.0f) << "ragdolled as soon as the speed passed 15";
  EXPECT_EQ(ragdoll().state, State::ragdolled);
  EXPECT_FALSE(animator_->enabled());
  EXPECT_TRUE(body().isKinematic);
  EXPECT_FALSE(body().useGravity);
  EXPECT_FALSE(player().getComponent<ql::CapsuleCollider>()->enabled());
  // The hips must leave the hierarchy, because the player object now follows them: as its child
  // they would be moved again by each follow.
  EXPECT_EQ(hips().transform().parent(), nullptr);
  engine().runFrame();
  EXPECT_FALSE(player().inMoveState) << "no walking while ragdolled";
  for (const auto& b : player().boneRb) EXPECT_TRUE(b->enabled()) << b->gameObject().name();
  for (const ql::Collider* c : boneColliders()) EXPECT_TRUE(c->enabled()) << c->gameObject().name();
  for (const auto& b : player().boneRb) EXPECT_FALSE(b->isKinematic) << b->gameObject().name();
  EXPECT_LT(hips().velocity().y, -15.0f) << "the bones carry the fall on, faster";
  // The player object follows the hips down.
  engine().runFrames(60);
  EXPECT_NEAR(glm::distance(position(), hips().transform().position()), 0.0f, 1e-3f);
  EXPECT_LT(position().y, 0.5f);
}

TEST_F(PlayerMovesTest, JumpOnTheGroundGetsUpInAboutAThirdOfASecond) {
  fallAndSettle(12.0f);
  const glm::vec3 lying = hips().transform().position();
  // Taken before the key is pressed, while the ragdoll still lies there: a chest whose forward
  // points down means the body is on its face.
  const bool faceDown = hips().gameObject().transform().find("Spine/Chest")->forward().y < 0.0f;
  keys("0 press Space\n");
  ASSERT_TRUE(engine().runUntil([&] { return ragdoll().state == State::blendToAnim; }, 0.1));
  const double began = ql::gameTime().time;
  EXPECT_EQ(ragdoll().getUpState(), faceDown ? "Get Up Front" : "Get Up Back");
  EXPECT_TRUE(animator_->enabled());
  EXPECT_TRUE(player().getComponent<ql::CapsuleCollider>()->enabled());
  EXPECT_EQ(hips().transform().parent(), &player().hipsParent->transform());
  ASSERT_TRUE(engine().runUntil([&] { return ragdoll().state == State::animated; }, 1));
  // 0.35 s is 21 frames of 1/60 s, and the tolerance of one and a half frames allows for the state
  // being seen a frame early or late.
  EXPECT_NEAR(ql::gameTime().time - began, 0.35, 1.5 / 60.0);
  // The blend ends long before the clip does, so the state is already animated while the get-up is
  // still playing.
  EXPECT_TRUE(animator_->currentStateInfo(0).isName(ragdoll().getUpState()));
  for (const auto& b : player().boneRb) EXPECT_TRUE(b->isKinematic) << b->gameObject().name();
  for (const auto& b : player().boneRb) EXPECT_FALSE(b->enabled()) << "off again once up";
  EXPECT_FALSE(body().isKinematic);
  EXPECT_TRUE(body().useGravity);
  // The animated body lies where the ragdoll lay, and stands up there.
  EXPECT_LT(glm::distance(hips().transform().position(), lying), 0.35f);
  ASSERT_TRUE(engine().runUntil([&] { return animator_->currentStateInfo(0).isName("Grounded"); }, 4));
  engine().runFrames(30);
  EXPECT_TRUE(player().grounded);
  EXPECT_NEAR(position().y, 0.0f, 0.06f);
  // Only x and z are compared, since the height is meant to change as the body stands up.
  EXPECT_LT(glm::distance(glm::vec2(position().x, position().z), glm::vec2(lying.x, lying.z)), 0.8f);
}

TEST_F(PlayerMovesTest, TheGetUpClipFollowsTheSideTheBodyLiesOn) {
  struct Case {
    float pitch;  // the model tipped about its right: forward onto the face, or back
    const char* state;
  } cases[] = {{90, "Get Up Front"}, {-90, "Get Up Back"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ql::Transform& model = player().turnedTransform();
    player().transform().setPosition({0, 0.3f, 0});
    // Turning forward (0, 0, 1) by 90 degrees about X gives (0, -1, 0), face down; -90 gives (0,
    // 1, 0), face up.
    model.setRotation(glm::angleAxis(glm::radians(c.pitch), glm::vec3(1, 0, 0)));
    engine().runFrame();
    // Switches to the ragdoll directly, without a fall, so the body drops only 0.3 and keeps the
    // side it was tipped onto.
    player().ToggleRagdoll();
    ASSERT_EQ(ragdoll().state, State::ragdolled);
    // The model goes back upright for the get-up. This comes after the switch, when the detached
    // hips no longer turn with it.
    model.setRotation(glm::quat(1, 0, 0, 0));
    int still = 0;
    ASSERT_TRUE(engine().runUntil(
        [&] {
          still = glm::length(hips().velocity()) < 0.2f ? still + 1 : 0;
          return still > 10;
        },
        5));
    keys("0 press Space\n");
    ASSERT_TRUE(engine().runUntil([&] { return ragdoll().state == State::blendToAnim; }, 0.1));
    EXPECT_EQ(ragdoll().getUpState(), c.state);
    // Waiting for Grounded lets the second case start from a standing player.
    ASSERT_TRUE(engine().runUntil([&] { return animator_->currentStateInfo(0).isName("Grounded"); }, 4));
    engine().runFrames(30);
  }
}

TEST_F(PlayerMovesTest, JumpDoesNotGetUpWhileTheBodyTumblesOrInTheAir) {
  player().transform().setPosition({0, 12.0f, 0});
  ASSERT_TRUE(engine().runUntil([&] { return player().ragdolled(); }, 3));
  keys("0 press Space\n");  // still falling fast
  engine().runFrames(2);
  EXPECT_EQ(ragdoll().state, State::ragdolled);
}

TEST_F(PlayerMovesTest, DeathRagdollsAndReviveGetsUp) {
  // Damage equal to the whole remaining life kills in one call, and the ragdoll must be on at
  // once, with no frame run in between.
  player().Damage(player().life().life);
  ASSERT_TRUE(player().dead());
  EXPECT_EQ(ragdoll().state, State::ragdolled);
  ASSERT_TRUE(engine().runUntil([&] { return glm::length(hips().velocity()) < 0.2f; }, 5));
  keys("0 press Space\n");  // the dead do not get up
  engine().runFrames(3);
  EXPECT_EQ(ragdoll().state, State::ragdolled);
  // Needs no key: the call itself starts the blend, where a living player would have to press
  // jump.
  player().Revive();
  EXPECT_FALSE(player().dead());
  EXPECT_EQ(ragdoll().state, State::blendToAnim);
  EXPECT_TRUE(engine().runUntil([&] { return ragdoll().state == State::animated; }, 1));
}

TEST_F(PlayerMovesTest, FootstepsSoundWhileWalkingOnly) {
  engine().runFrames(60);
  EXPECT_EQ(footstepsPlayed(), 0) << "standing";
  keys("0 hold W\n");
  engine().runFrames(180);  // three seconds of walking
  const int walked = footstepsPlayed();
  // Over three seconds the bounds allow one to four steps a second, loose enough for changes to
  // the walk clip but not for a sound every frame.
  EXPECT_GE(walked, 3);
  EXPECT_LE(walked, 12);
  keys("0 release W\n");
  engine().runFrames(60);
  // Read a second after the release, so that steps made while coming to a stop are not counted as
  // steps made standing.
  const int stopped = footstepsPlayed();
  engine().runFrames(120);
  EXPECT_EQ(footstepsPlayed(), stopped) << "standing again";
}

TEST_F(PlayerMovesTest, AnimationEventsReachThePathMakerAndTheJump) {
  TransformPathMaker& path = *player().climber().pathMaker;
  ql::GameObject& model = animator_->gameObject();
  struct Case {
    const char* event;
    bool playing;
    int state;
  } cases[] = {{"PlayPathMaker", true, 0},   {"NextClimbState", true, 1}, {"NextClimbState", true, 2},
               {"ResetPathMaker", false, 0}, {"PlayPathMaker", true, 0},  {"NextClimbState", true, 1},
               {"NextClimbState", true, 2},  {"NextClimbState", false, 0}};
  // The rows are one sequence, each starting from the state the last one left. Both ways out are
  // covered: a reset in the middle of the path, and the third NextClimbState after a start, which
  // ends it. No frame runs in between, so each event must act immediately.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    EXPECT_EQ(model.sendMessage(c.event), 1);
    EXPECT_EQ(path.play, c.playing);
    EXPECT_EQ(path.state, c.state);
    EXPECT_EQ(body().isKinematic, c.playing);
  }
  // The clip's "Jump" event alone does not jump: the jump needs JumpKey pressed.
  EXPECT_EQ(model.sendMessage("Jump"), 1);
  engine().runFrames(2);
  EXPECT_LT(body().velocity().y, 0.5f);
}

}  // namespace
