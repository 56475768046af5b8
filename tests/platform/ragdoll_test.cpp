// The ragdoll rig on the shipped mannequin: kinematic bodies follow the bones, simulated ones
// fall to the ground and stay joined, knees and elbows bend only the natural way, and switching
// back holds the pose; a rig without the bones is refused with a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/model.h"
#include "platform/physics.h"
#include "platform/ragdoll.h"
#include "support/engine_fixture.h"

namespace ql {
namespace {

class RagdollTest : public test::EngineTest {
 protected:
  RagdollTest() {
    emptyScene();
    GameObject& ground = engine().createObject("Ground");
    ground.transform().localPosition = {0, -0.5f, 0};
    ground.addComponent<BoxCollider>().size = {20, 1, 20};
    std::string error;
    model_ = loadModel(modelPath("mannequin"), &error);
    EXPECT_TRUE(model_) << error;
    holder_ = &engine().createObject("Player");
    if (model_) instantiateModel(*model_, *holder_);
    rig_ = holder_->transform().find("Mannequin");
    if (rig_) ragdoll_ = &rig_->gameObject().addComponent<RagdollRig>();
  }
  Transform& bone(const char* name) {
    for (Rigidbody* b : ragdoll_->bodies())
      if (b->gameObject().name() == name) return b->transform();
    ADD_FAILURE() << "no body on " << name;
    return *rig_;
  }

  ModelPtr model_;
  GameObject* holder_ = nullptr;
  Transform* rig_ = nullptr;
  RagdollRig* ragdoll_ = nullptr;
};

TEST_F(RagdollTest, BuildsKinematicBodiesThatFollowTheCharacter) {
  ASSERT_TRUE(ragdoll_);
  ASSERT_TRUE(ragdoll_->built());
  ASSERT_EQ(ragdoll_->bodies().size(), 11u);
  EXPECT_EQ(ragdoll_->bodies()[0]->gameObject().name(), "Hips");
  float mass = 0;
  for (Rigidbody* b : ragdoll_->bodies()) {
    EXPECT_TRUE(b->isKinematic);
    mass += b->mass;
  }
  EXPECT_NEAR(mass, 70.0f, 0.01f);
  engine().runFor(1.0);
  EXPECT_NEAR(bone("Hips").position().y, 1.0f, 1e-3f);  // no falling while kinematic
  holder_->transform().localPosition = {2, 0, 0};
  engine().runFor(0.1);
  EXPECT_NEAR(bone("Hips").position().x, 2.0f, 1e-3f);
}

TEST_F(RagdollTest, SwitchesToSimulatedAndBack) {
  ASSERT_TRUE(ragdoll_);
  ragdoll_->setSimulated(true, {0, 0, 1});
  EXPECT_TRUE(ragdoll_->simulated());
  for (Rigidbody* b : ragdoll_->bodies()) EXPECT_FALSE(b->isKinematic);
  engine().runFor(3.0);
  // Down on the ground, not through it, still in one piece.
  const float hips = bone("Hips").position().y;
  EXPECT_LT(hips, 0.45f);
  EXPECT_GT(hips, 0.0f);
  EXPECT_GT(bone("Head").position().y, 0.0f);
  EXPECT_NEAR(glm::distance(bone("LeftUpperLeg").position(), bone("LeftLowerLeg").position()), 0.43f, 0.05f);
  EXPECT_NEAR(glm::distance(bone("Hips").position(), bone("Chest").position()), 0.28f, 0.06f);

  ragdoll_->setSimulated(false);
  EXPECT_FALSE(ragdoll_->simulated());
  std::vector<glm::vec3> pose;
  for (Rigidbody* b : ragdoll_->bodies()) {
    EXPECT_TRUE(b->isKinematic);
    pose.push_back(b->transform().position());
  }
  engine().runFor(1.0);
  for (std::size_t i = 0; i < pose.size(); ++i)
    EXPECT_NEAR(glm::distance(ragdoll_->bodies()[i]->transform().position(), pose[i]), 0.0f, 1e-3f)
        << ragdoll_->bodies()[i]->gameObject().name();
}

// Thrown down, the mannequin's ragdoll comes to rest: however it is pushed, every bone's body
// falls asleep (most falls take 4 to 8 seconds, a sideways one nearly 20 as a limb rolls; the
// wait is twice that, what it guards against is a rig that never stops) and none moves over
// the next second.
class RagdollFall : public RagdollTest, public ::testing::WithParamInterface<glm::vec3> {};

TEST_P(RagdollFall, ComesToRest) {
  ASSERT_TRUE(ragdoll_);
  const auto& bodies = ragdoll_->bodies();
  const auto allAsleep = [&] {
    return std::all_of(bodies.begin(), bodies.end(), [](Rigidbody* b) { return b->isSleeping(); });
  };
  ragdoll_->setSimulated(true, GetParam());
  double waited = 0;
  for (; waited < 40 && !allAsleep(); waited += 0.5) engine().runFor(0.5);
  EXPECT_TRUE(allAsleep()) << "still moving after " << waited << " s";
  std::vector<glm::vec3> lo, hi;
  for (Rigidbody* b : bodies) lo.push_back(b->transform().position()), hi.push_back(b->transform().position());
  for (int i = 0; i < 60; ++i) {
    engine().runFrame();
    for (std::size_t k = 0; k < bodies.size(); ++k) {
      lo[k] = glm::min(lo[k], bodies[k]->transform().position());
      hi[k] = glm::max(hi[k], bodies[k]->transform().position());
    }
  }
  for (std::size_t k = 0; k < bodies.size(); ++k) {
    SCOPED_TRACE(bodies[k]->gameObject().name());
    EXPECT_LT(glm::length(hi[k] - lo[k]), 1e-3f);
    EXPECT_GT(bodies[k]->transform().position().y, -0.02f);  // on the ground, not in it
  }
}

std::string pushName(const ::testing::TestParamInfo<glm::vec3>& i) {
  static const char* const kNames[] = {"Forward", "Sideways", "Backward", "ForwardAndAside"};
  return kNames[i.index];
}

INSTANTIATE_TEST_SUITE_P(Pushes, RagdollFall,
                         ::testing::Values(glm::vec3(0, 0, 1.5f), glm::vec3(1.5f, 0, 0), glm::vec3(0, 0, -1.5f),
                                           glm::vec3(-0.3f, 0, 1.5f)),
                         pushName);

// Knees and elbows are hinges that bend one way, as a body's do: however the ragdoll is thrown
// and lands, a shin never swings forward past the straight leg nor a forearm back past the
// straight arm by more than the give of the joints' soft limits on a hard landing.
TEST_F(RagdollTest, KneesAndElbowsBendOnlyTheNaturalWay) {
  ASSERT_TRUE(ragdoll_);
  // The bend about the joint's side axis (X, the body's right): positive swings a bone that
  // points down backward.
  auto bend = [&](const char* upper, const char* lower) {
    const glm::quat q = glm::inverse(bone(upper).rotation()) * bone(lower).rotation();
    const glm::vec3 down = q * glm::vec3(0, -1, 0);  // the lower bone's direction in the upper's frame
    return glm::degrees(std::atan2(-down.z, -down.y));
  };
  const glm::vec3 pushes[] = {{0, 0, 4}, {0, 0, -4}, {4, 0, 0}, {0, -12, 3}, {0, -12, -3}};
  for (const glm::vec3& push : pushes) {
    SCOPED_TRACE(::testing::Message() << push.x << "," << push.y << "," << push.z);
    ragdoll_->setSimulated(false);
    holder_->transform().localPosition = {0, 3, 0};
    engine().runFrames(2);
    ragdoll_->setSimulated(true, push);
    float kneeLeast = 1e9f, kneeMost = -1e9f, elbowLeast = 1e9f, elbowMost = -1e9f;
    for (int i = 0; i < 180; ++i) {
      engine().runFrame();
      for (const auto& [upper, lower] :
           {std::pair{"LeftUpperLeg", "LeftLowerLeg"}, std::pair{"RightUpperLeg", "RightLowerLeg"}}) {
        const float b = bend(upper, lower);
        kneeLeast = std::min(kneeLeast, b);
        kneeMost = std::max(kneeMost, b);
      }
      for (const auto& [upper, lower] :
           {std::pair{"LeftUpperArm", "LeftLowerArm"}, std::pair{"RightUpperArm", "RightLowerArm"}}) {
        const float b = bend(upper, lower);
        elbowLeast = std::min(elbowLeast, b);
        elbowMost = std::max(elbowMost, b);
      }
    }
    EXPECT_GT(kneeLeast, -20.0f) << "a knee bent forward";
    EXPECT_LT(elbowMost, 20.0f) << "an elbow bent backward";
  }
}

TEST_F(RagdollTest, ARigWithoutTheBonesIsRefused) {
  GameObject& box = engine().createObject("Crate");
  box.createChild("Lid");
  auto& r = box.addComponent<RagdollRig>();
  EXPECT_FALSE(r.built());
  EXPECT_TRUE(r.bodies().empty());
  EXPECT_TRUE(logs().containsSubstring("ragdoll Crate: no bone 'Hips'"));
}

}  // namespace
}  // namespace ql
