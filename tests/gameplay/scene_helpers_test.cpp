// Scene helpers on the virtual clock: TransformPathMaker's stages, targets and approach timing,
// Rotator's axes, DelayedDisable's delay.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <glm/gtc/quaternion.hpp>

#include "gameplay/helpers/scene_helpers.h"
#include "platform/physics.h"
#include "support/engine_fixture.h"

using namespace quillon;

namespace {

void expectNear(const glm::vec3& got, const glm::vec3& want, float eps = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

void expectSameRotation(const glm::quat& got, const glm::quat& want, float eps = 1e-4f) {
  EXPECT_NEAR(std::abs(glm::dot(got, want)), 1.0f, eps)
      << "got " << got.w << " " << got.x << " " << got.y << " " << got.z << ", want " << want.w << " " << want.x << " "
      << want.y << " " << want.z;
}

class SceneHelpersTest : public ql::test::EngineTest {
 protected:
  // Builds scene 0 with fill() and runs its first frame (the clock's first frame has no
  // elapsed time, so every later frame is a 1/60 s step).
  void build(std::function<void(ql::Scene&)> fill) {
    engine().registerScene({0, "helpers", std::move(fill)});
    engine().loadSceneNow(0);
    engine().runFrame();
  }
  static constexpr float kStep = 1.0f / 60.0f;
};

// ---------------------------------------------------------------------------------------------
// TransformPathMaker

class PathTest : public SceneHelpersTest {
 protected:
  // A climber with a body at the origin; the reference stands at (10, 0, 5) turned 90 degrees
  // about Y, so its right is world -Z and its forward world +X.
  void makePath(std::vector<glm::vec3> points, std::vector<float> times, bool withBody = true) {
    build([&, withBody](ql::Scene& s) {
      ql::GameObject& ref = s.createObject("Ledge");
      ref.transform().setPosition({10, 0, 5});
      ref.transform().setEulerAngles({0, 90, 0});
      ql::GameObject& climber = s.createObject("Climber");
      if (withBody) {
        body_ = &climber.addComponent<ql::Rigidbody>();
        body_->useGravity = false;  // no ground here: only the path may move it
      }
      path_ = &climber.addComponent<TransformPathMaker>();
      path_->reference = &ref.transform();
      path_->points = std::move(points);
      path_->pointsTime = std::move(times);
    });
  }
  glm::vec3 position() { return path_->transform().position(); }

  TransformPathMaker* path_ = nullptr;
  ql::Rigidbody* body_ = nullptr;
};

TEST_F(PathTest, StagesTargetTheirPointsAndTheThirdNextStateFinishes) {
  makePath({{1, 2, 3}, {0, 4, 0}, {-2, 0.5f, 1}}, {1, 1, 1});
  ASSERT_EQ(path_->rb, body_);  // found at start
  EXPECT_FALSE(path_->play);
  // reference + right * x + forward * z, with right = -Z and forward = +X; height absolute.
  const glm::vec3 targets[] = {{13, 2, 4}, {10, 4, 5}, {11, 0.5f, 7}};

  path_->Play();
  EXPECT_TRUE(path_->play);
  EXPECT_TRUE(body_->isKinematic);
  EXPECT_EQ(path_->state, 0);
  expectNear(path_->correctPosition, targets[0]);

  path_->NextState();
  EXPECT_EQ(path_->state, 1);
  expectNear(path_->correctPosition, targets[1]);
  // Play while playing changes nothing: same stage, same target.
  path_->correctPosition = {99, 99, 99};
  path_->Play();
  EXPECT_EQ(path_->state, 1);
  expectNear(path_->correctPosition, {99, 99, 99});
  path_->CorrectPosition();

  path_->NextState();
  EXPECT_EQ(path_->state, 2);
  expectNear(path_->correctPosition, targets[2]);
  EXPECT_TRUE(path_->play);
  EXPECT_TRUE(body_->isKinematic);

  path_->NextState();  // the third: done
  EXPECT_FALSE(path_->play);
  EXPECT_EQ(path_->state, 0);
  EXPECT_FALSE(body_->isKinematic);
}

TEST_F(PathTest, ReferenceMovesWithTheClimbBetweenStages) {
  // The climb overwrites points and moves the reference before each stage; the target is
  // taken when the stage begins.
  makePath({{0, 1, 0}, {0, 3, 2}}, {1, 1});
  path_->Play();
  expectNear(path_->correctPosition, {10, 1, 5});
  path_->reference->setPosition({0, 0, 0});
  path_->points[1].x = 1;
  path_->NextState();
  expectNear(path_->correctPosition, {2, 3, -1});
}

TEST_F(PathTest, ApproachCoversFactorTimesFrameTimeOfTheRemainingWayEachFrame) {
  // Stage 0: factor 3 toward (13, 2, 4); stage 1: factor 0 stays put; stage 2: a factor
  // above the frame rate arrives in one frame; stage 3 has no factor at all and stays too.
  makePath({{1, 2, 3}, {0, 4, 0}, {-2, 0.5f, 1}, {0, 9, 0}}, {3, 0, 600});
  path_->Play();
  const glm::vec3 target(13, 2, 4);
  const int frames = 30;
  engine().runFrames(frames);
  const float left = std::pow(1.0f - 3.0f * kStep, static_cast<float>(frames));
  expectNear(position(), target * (1.0f - left), 1e-3f);

  path_->NextState();
  const glm::vec3 held = position();
  engine().runFrames(60);
  expectNear(position(), held);

  path_->NextState();
  engine().runFrame();
  expectNear(position(), {11, 0.5f, 7});

  path_->NextState();
  engine().runFrames(10);
  expectNear(position(), {11, 0.5f, 7});
  EXPECT_TRUE(path_->play);
}

TEST_F(PathTest, IdleOrFrozenPathDoesNotMove) {
  makePath({{1, 2, 3}}, {5});
  engine().runFrames(10);  // not playing
  expectNear(position(), {0, 0, 0});
  path_->Play();
  engine().setTimeScale(0);  // a panel froze the game
  engine().runFrames(10);
  expectNear(position(), {0, 0, 0});
  engine().setTimeScale(1);
  engine().runFrame();
  expectNear(position(), glm::vec3(13, 2, 4) * (5.0f * kStep));
  path_->Reset();
  engine().runFrames(5);
  expectNear(position(), glm::vec3(13, 2, 4) * (5.0f * kStep));
  EXPECT_EQ(path_->state, 0);
}

TEST_F(PathTest, WorksWithoutBodyOrReference) {
  makePath({{1, 2, 3}}, {600}, /*withBody=*/false);
  path_->reference = nullptr;  // the world frame
  path_->Play();
  engine().runFrame();
  expectNear(position(), {1, 2, 3});
  path_->NextState();
  EXPECT_FALSE(path_->play);
  EXPECT_EQ(path_->state, 0);
}

TEST_F(PathTest, PlayBeforeTheFirstFrameStillTakesTheBody) {
  engine().registerScene({0, "helpers", [this](ql::Scene& s) {
                            ql::GameObject& climber = s.createObject("Climber");
                            body_ = &climber.addComponent<ql::Rigidbody>();
                            path_ = &climber.addComponent<TransformPathMaker>();
                            path_->points = {{0, 1, 0}};
                            path_->pointsTime = {1};
                          }});
  engine().loadSceneNow(0);
  path_->Play();  // before start ran
  EXPECT_TRUE(body_->isKinematic);
  path_->NextState();
  EXPECT_FALSE(body_->isKinematic);
}

// ---------------------------------------------------------------------------------------------
// Rotator

TEST_F(SceneHelpersTest, RotatorTurnsAboutItsOwnSwitchedOnAxes) {
  struct Case {
    const char* what;
    bool fx, fy, fz, rx, ry, rz;
    glm::vec3 axis;  // net local axis, per unit of speed x time
  };
  const Case cases[] = {
      {"forward Y", false, true, false, false, false, false, {0, 1, 0}},
      {"reverse Z", false, false, false, false, false, true, {0, 0, -1}},
      {"forward and reverse Y cancel", false, true, false, false, true, false, {0, 0, 0}},
      {"forward X", true, false, false, false, false, false, {1, 0, 0}},
  };
  std::vector<Rotator*> rotators;
  const glm::quat tilt = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));  // own axes differ from the world's
  build([&](ql::Scene& s) {
    for (const Case& c : cases) {
      ql::GameObject& o = s.createObject(c.what);
      o.transform().localRotation = tilt;
      Rotator& r = o.addComponent<Rotator>();
      r.speed = 45;
      r.ForwardX = c.fx, r.ForwardY = c.fy, r.ForwardZ = c.fz;
      r.ReverseX = c.rx, r.ReverseY = c.ry, r.ReverseZ = c.rz;
      rotators.push_back(&r);
    }
  });
  engine().runFrames(60);  // one second of game time
  const float seconds = static_cast<float>(engine().time().time);
  ASSERT_NEAR(seconds, 1.0f, 1e-6f);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const glm::vec3 a = cases[i].axis;
    const glm::quat turn =
        glm::length(a) > 0 ? glm::angleAxis(glm::radians(45.0f * seconds), glm::normalize(a)) : glm::quat(1, 0, 0, 0);
    expectSameRotation(rotators[i]->transform().localRotation, tilt * turn);
  }
}

// ---------------------------------------------------------------------------------------------
// DelayedDisable

TEST_F(SceneHelpersTest, DelayedDisableSwitchesOffAfterItsDelayEachTimeItIsOn) {
  ThirdPersonCover::DelayedDisable* d = nullptr;
  ThirdPersonCover::DelayedDisable* negative = nullptr;
  build([&](ql::Scene& s) {
    d = &s.createObject("Flash").addComponent<ThirdPersonCover::DelayedDisable>();
    d->Delay = 0.49f;  // reached in the 30th frame of 1/60 s, clear of rounding
    negative = &s.createObject("Blink").addComponent<ThirdPersonCover::DelayedDisable>();
    negative->Delay = -3;
  });
  // The first frame (no elapsed time) already reached a delay of 0.
  EXPECT_FLOAT_EQ(negative->Delay, 0.0f);
  EXPECT_FALSE(negative->gameObject().activeSelf());

  ql::GameObject& flash = d->gameObject();
  engine().runFrames(29);  // 29/60 s
  EXPECT_TRUE(flash.activeSelf());
  engine().runFrame();  // 30/60 s
  EXPECT_FALSE(flash.activeSelf());

  // Switched on again, it counts from zero; frozen time does not count.
  flash.setActive(true);
  EXPECT_FLOAT_EQ(d->_timer, 0.0f);
  engine().setTimeScale(0);
  engine().runFrames(60);
  EXPECT_TRUE(flash.activeSelf());
  engine().setTimeScale(1);
  engine().runFrames(29);
  EXPECT_TRUE(flash.activeSelf());
  engine().runFrame();
  EXPECT_FALSE(flash.activeSelf());
}

TEST_F(SceneHelpersTest, CsAnimationPlayIsAPlainMarker) {
  build([](ql::Scene& s) { s.createObject("Anim").addComponent<csAnimationPlay>(); });
  engine().runFrames(3);
  ASSERT_NE(engine().find("Anim"), nullptr);
  EXPECT_NE(engine().find("Anim")->getComponent<csAnimationPlay>(), nullptr);
}

}  // namespace
