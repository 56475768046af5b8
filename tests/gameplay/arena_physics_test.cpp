// The arena in the physics world: level geometry is static, the crates are bodies that rest
// where they stand and that the player's capsule body shoves as it runs into them on its keys,
// and the navigation mesh is there from the scene's first frame.
#include <gtest/gtest.h>

#include "gameplay_fixture.h"
#include "platform/input.h"
#include "platform/navigation.h"
#include "platform/physics.h"

namespace ql::test {
namespace {

class ArenaPhysicsTest : public GameplayTest {};

TEST_F(ArenaPhysicsTest, CratesRestAndThePlayerPushesThem) {
  toPlay();  // past the statement, which freezes time
  engine().runFor(2);
  GameObject* crate = engine().find("Crate0");
  GameObject* stacked = engine().find("Crate2");
  GameObject* player = engine().find(quillon::kPlayerObject);
  ASSERT_TRUE(crate && stacked && player);
  ASSERT_NE(crate->getComponent<Rigidbody>(), nullptr);
  EXPECT_FALSE(crate->getComponent<Rigidbody>()->isKinematic);
  EXPECT_NEAR(crate->transform().position().y, 0.8f, 0.05f);    // on the ground
  EXPECT_NEAR(stacked->transform().position().y, 2.4f, 0.05f);  // and on each other
  ASSERT_NE(player->getComponent<CapsuleCollider>(), nullptr);
  EXPECT_FALSE(player->getComponent<Rigidbody>()->isKinematic);
  EXPECT_EQ(player->getComponent<Rigidbody>()->constraints & kFreezeRotation, kFreezeRotation);

  // the level is solid: a ray down from above meets the ground, one along the arena a wall
  RaycastHit hit;
  ASSERT_TRUE(physics::raycast({-10, 10, -20}, {0, -1, 0}, &hit));
  EXPECT_EQ(hit.gameObject->name(), "Ground");
  ASSERT_TRUE(physics::raycast({-10, 1, -20}, {0, 0, -1}, &hit));
  EXPECT_EQ(hit.gameObject->name(), "WallSouth");

  // run the player (W with the run key; the camera looks along +Z) into the lone crate at
  // (3, 0.8, -14) from its south side
  GameObject* lone = engine().find("Crate12");
  ASSERT_NE(lone, nullptr);
  const glm::vec3 start = lone->transform().position();
  player->transform().setPosition({start.x, 0, start.z - 4});
  engine().runFrame();
  Input::feedKey(KeyCode::W, true);
  Input::feedKey(KeyCode::LeftShift, true);
  engine().runFor(3);
  Input::feedKey(KeyCode::W, false);
  Input::feedKey(KeyCode::LeftShift, false);
  engine().runFor(1);
  const glm::vec3 moved = lone->transform().position();
  EXPECT_GT(moved.z, start.z + 0.3f) << "shoved ahead";
  EXPECT_GT(moved.z, player->transform().position().z + 0.9f) << "not walked through";
  EXPECT_NEAR(moved.y, 0.8f, 0.2f);
  EXPECT_NEAR(player->transform().position().x, start.x, 0.3f) << "the keys moved it along the camera's forward";

  EXPECT_TRUE(logs().containsSubstring("Navigation: mesh of"));
  EXPECT_TRUE(NavigationSystem::of(engine()).samplePosition({0, 0, -20}, 0.5f, nullptr));
}

}  // namespace
}  // namespace ql::test
