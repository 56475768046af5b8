// ThirdPersonCharacterTwo on a physics body, headless: walking and turning by a move vector,
// the ground check, the jump, the crouch capsule under a low ceiling.
#include <gtest/gtest.h>

#include "gameplay/enemies/third_person_character_two.h"
#include "platform/physics.h"
#include "support/engine_fixture.h"

using namespace quillon;

namespace ql::test {
namespace {

// Stands a capsule character on flat ground and steers it by hand. The constructor builds the
// scene and lets it settle, then each test feeds Move through drive() and reads the public state
// of mover_. The engine keeps running across drive() calls, so the pose and speed left by one
// phase of a test are the starting point of the next.
class ThirdPersonCharacterTwoTest : public EngineTest {
 protected:
  ThirdPersonCharacterTwoTest() {
    emptyScene();
    // The one-metre slab is centred at -0.5, so its top lies at y = 0. The character starts 2 cm
    // above it, and the ten frames at the end let it land before a test reads m_IsGrounded.
    box("Ground", {0, -0.5f, 0}, {60, 1, 60});
    GameObject& o = engine().createObject("Character");
    o.transform().setPosition({0, 0.02f, 0});
    o.addComponent<Rigidbody>().mass = 70;
    CapsuleCollider& c = o.addComponent<CapsuleCollider>();
    c.radius = 0.3f;
    c.height = 1.8f;
    c.center = {0, 0.9f, 0};
    mover_ = &o.addComponent<ThirdPersonCharacterTwo>();
    mover_->m_GroundCheckDistance = 0.3f;
    engine().runFrames(10);
  }
  GameObject& box(const char* name, glm::vec3 at, glm::vec3 size) {
    GameObject& b = engine().createObject(name);
    b.transform().setPosition(at);
    b.addComponent<BoxCollider>().size = size;
    return b;
  }
  // Move is called before every frame, so a jump flag stays set for the whole call; the jump test
  // passes one frame to ask for a single jump.
  void drive(glm::vec3 move, bool crouch, bool jump, int frames) {
    for (int i = 0; i < frames; ++i) {
      mover_->Move(move, crouch, jump);
      engine().runFrame();
    }
  }
  ThirdPersonCharacterTwo* mover_ = nullptr;
};

TEST_F(ThirdPersonCharacterTwoTest, WalksAlongItsForwardAndTurnsTowardTheMove) {
  EXPECT_TRUE(mover_->getComponent<Rigidbody>()->constraints & kFreezeRotation);
  drive({0, 0, 1}, false, false, 60);
  EXPECT_TRUE(mover_->m_IsGrounded);
  EXPECT_NEAR(mover_->m_ForwardAmount, 1.0f, 1e-4f);
  EXPECT_GT(mover_->transform().position().z, 2.5f) << "a second at the run gait";
  // A move to the right turns it round toward +X, faster while moving than standing.
  drive({1, 0, 0}, false, false, 90);
  EXPECT_GT(mover_->transform().forward().x, 0.95f);
  EXPECT_NEAR(mover_->m_TurnAmount, 0.0f, 0.05f);
  // Longer than one: clamped.
  drive({0, 0, 0}, false, false, 30);
  drive({3, 0, 0}, false, false, 1);
  EXPECT_LE(mover_->m_ForwardAmount, 1.0f + 1e-4f);
}

TEST_F(ThirdPersonCharacterTwoTest, JumpsOnlyFromTheGroundAndNotCrouching) {
  drive({0, 0, 0}, true, true, 1);
  EXPECT_LT(mover_->getComponent<Rigidbody>()->velocity().y, 1.0f) << "no jump while crouching";
  drive({0, 0, 0}, false, false, 10);
  drive({0, 0, 0}, false, true, 1);
  EXPECT_GT(mover_->getComponent<Rigidbody>()->velocity().y, 5.0f);
  EXPECT_FALSE(mover_->m_IsGrounded);
  drive({0, 0, 0}, false, false, 10);
  EXPECT_GT(mover_->transform().position().y, 1.0f) << "in the air";
  drive({0, 0, 0}, false, false, 120);
  EXPECT_TRUE(mover_->m_IsGrounded) << "back down, falling faster than plain gravity";
}

TEST_F(ThirdPersonCharacterTwoTest, TheCrouchCapsuleStaysUnderALowCeiling) {
  drive({0, 0, 0}, true, false, 2);
  EXPECT_TRUE(mover_->m_Crouching);
  EXPECT_FLOAT_EQ(mover_->getComponent<CapsuleCollider>()->height, 0.9f);
  // The slab spans y = 1.2 to 1.4 (1.3 plus or minus 0.1): clear of the 0.9 m crouched capsule,
  // but in the way of the 1.8 m standing one.
  box("Ceiling", {0, 1.3f, 0}, {4, 0.2f, 4});
  drive({0, 0, 0}, false, false, 2);
  EXPECT_TRUE(mover_->m_Crouching) << "the head would hit the ceiling";
  EXPECT_FLOAT_EQ(mover_->getComponent<CapsuleCollider>()->height, 0.9f);
  engine().destroyImmediate(*engine().find("Ceiling"));
  drive({0, 0, 0}, false, false, 2);
  EXPECT_FALSE(mover_->m_Crouching);
  EXPECT_FLOAT_EQ(mover_->getComponent<CapsuleCollider>()->height, 1.8f);
}

}  // namespace
}  // namespace ql::test
