// Physics: queries over a small scene, force modes, kinematic pushing, ignore pairs, contact and
// trigger events and their order, capsules resized at run time, explosions, rolling resistance,
// a jointed chain settling, and replays.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/physics.h"
#include "support/engine_fixture.h"

namespace ql {
namespace {

using glm::vec3;

class PhysicsTest : public test::EngineTest {
 protected:
  PhysicsTest() { emptyScene(); }

  GameObject& box(const std::string& name, vec3 pos, vec3 size, bool dynamic = false, int layer = 0) {
    GameObject& o = engine().createObject(name);
    o.transform().setPosition(pos);
    o.layer = layer;
    o.addComponent<BoxCollider>().size = size;
    if (dynamic) o.addComponent<Rigidbody>();
    return o;
  }
  GameObject& sphere(const std::string& name, vec3 pos, float radius, bool dynamic = true) {
    GameObject& o = engine().createObject(name);
    o.transform().setPosition(pos);
    o.addComponent<SphereCollider>().radius = radius;
    if (dynamic) o.addComponent<Rigidbody>();
    return o;
  }
  // Ground: a static slab whose top is y = 0.
  GameObject& ground() { return box("Ground", {0, -0.5f, 0}, {40, 1, 40}); }
  PhysicsWorld& world() { return PhysicsWorld::of(engine()); }
  void seconds(double s) { engine().runFor(s); }
};

// ---------------------------------------------------------------------------------------------
// Queries

TEST_F(PhysicsTest, QueriesOverAFixtureScene) {
  ground();
  box("Wall", {5, 1, 0}, {1, 2, 4}, false, 3);
  GameObject& zone = sphere("Zone", {0, 1, -5}, 1, false);
  zone.getComponent<SphereCollider>()->isTrigger = true;
  GameObject& self = engine().createObject("Self");
  self.transform().setPosition({0, 1, 0});
  self.addComponent<CapsuleCollider>();  // radius 0.5, height 2: spans y 0..2
  GameObject& arm = self.createChild("Arm");
  arm.transform().localPosition = {0.8f, 0, 0};
  arm.addComponent<SphereCollider>().radius = 0.2f;
  engine().runFrame();

  const QueryFilter all{kAllLayers, QueryTriggerInteraction::Collide, nullptr};
  const QueryFilter noTriggers{kAllLayers, QueryTriggerInteraction::Ignore, nullptr};
  const QueryFilter notLayer3{~(1 << 3), QueryTriggerInteraction::Collide, nullptr};
  const QueryFilter skipSelf{kAllLayers, QueryTriggerInteraction::Collide, &self};
  struct Case {
    const char* what;
    vec3 origin, dir;
    float max;
    QueryFilter filter;
    const char* hitName;  // nullptr = miss
    float distance;
    vec3 normal;
  };
  const Case cases[] = {
      {"down onto own capsule", {0, 5, 0}, {0, -1, 0}, 100, all, "Self", 3, {0, 1, 0}},
      {"down, own colliders skipped", {0, 5, 0}, {0, -1, 0}, 100, skipSelf, "Ground", 5, {0, 1, 0}},
      {"down, too short", {3, 5, 0}, {0, -1, 0}, 4.9f, all, nullptr, 0, {}},
      {"sideways into the wall", {2, 1, 0}, {1, 0, 0}, 100, all, "Wall", 2.5f, {-1, 0, 0}},
      {"wall's layer masked out", {2, 1, 0}, {1, 0, 0}, 100, notLayer3, nullptr, 0, {}},
      {"into the trigger", {0, 1, -2}, {0, 0, -1}, 100, all, "Zone", 2, {0, 0, 1}},
      {"trigger ignored", {0, 1, -2}, {0, 0, -1}, 100, noTriggers, nullptr, 0, {}},
      {"child collider of self", {3, 1, 0}, {-1, 0, 0}, 100, all, "Arm", 2, {1, 0, 0}},
      {"child skipped with self", {3, 1.1f, 0}, {-1, 0, 0}, 100, skipSelf, nullptr, 0, {}},
      {"unnormalised direction", {3, 5, 0}, {0, -10, 0}, 100, all, "Ground", 5, {0, 1, 0}},
      {"zero direction", {3, 5, 0}, {0, 0, 0}, 100, all, nullptr, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaycastHit hit;
    const bool got = physics::raycast(c.origin, c.dir, &hit, c.max, c.filter);
    ASSERT_EQ(got, c.hitName != nullptr);
    if (!got) continue;
    EXPECT_EQ(hit.gameObject->name(), c.hitName);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3);
    EXPECT_NEAR(glm::distance(hit.normal, c.normal), 0, 1e-3);
    EXPECT_NEAR(glm::distance(hit.point, c.origin + glm::normalize(c.dir) * c.distance), 0, 1e-3);
    EXPECT_EQ(hit.collider, hit.gameObject->getComponent<Collider>());
  }

  // every hit along a line, nearest first
  auto hits = physics::raycastAll({0, 1, 3}, {0, 0, -1}, 100, all);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].gameObject->name(), "Self");
  EXPECT_NEAR(hits[0].distance, 2.5f, 5e-3);  // a curved surface, within the shape's margin
  EXPECT_EQ(hits[1].gameObject->name(), "Zone");
  EXPECT_NEAR(hits[1].distance, 7, 1e-3);
  EXPECT_TRUE(physics::raycastAll({0, 1, 3}, {0, 0, -1}, 100, skipSelf).size() == 1);
}

TEST_F(PhysicsTest, SphereCastLinecastAndOverlap) {
  ground();
  box("Wall", {5, 1, 0}, {1, 2, 4});
  GameObject& zone = sphere("Zone", {0, 1, -5}, 1, false);
  zone.getComponent<SphereCollider>()->isTrigger = true;
  engine().runFrame();

  RaycastHit hit;
  ASSERT_TRUE(physics::sphereCast({0, 5, 0}, 0.5f, {0, -1, 0}, &hit, 10));
  EXPECT_EQ(hit.gameObject->name(), "Ground");
  EXPECT_NEAR(hit.distance, 4.5f, 1e-2);
  EXPECT_NEAR(hit.point.y, 0, 1e-2);
  EXPECT_FALSE(physics::sphereCast({0, 5, 0}, 0.5f, {0, -1, 0}, nullptr, 4.0f));
  // a sphere that grazes the wall's edge hits it where a ray would pass by
  EXPECT_FALSE(physics::raycast({0, 2.3f, 0}, {1, 0, 0}, nullptr, 10));
  ASSERT_TRUE(physics::sphereCast({0, 2.3f, 0}, 0.5f, {1, 0, 0}, &hit, 10));
  EXPECT_EQ(hit.gameObject->name(), "Wall");

  EXPECT_FALSE(physics::linecast({0, 1, 0}, {3, 1, 0}));
  ASSERT_TRUE(physics::linecast({0, 1, 0}, {10, 1, 0}, &hit));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3);

  auto names = [](const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (Collider* c : cs) out.push_back(c->gameObject().name());
    return out;
  };
  EXPECT_EQ(names(physics::overlapSphere({4, 1.5f, 0}, 1)), std::vector<std::string>{"Wall"});
  EXPECT_EQ(names(physics::overlapSphere({2, 1, -3}, 5)), (std::vector<std::string>{"Ground", "Wall", "Zone"}));
  EXPECT_EQ(names(physics::overlapSphere({2, 1, -3}, 5, {kAllLayers, QueryTriggerInteraction::Ignore, nullptr})),
            (std::vector<std::string>{"Ground", "Wall"}));
  EXPECT_TRUE(physics::overlapSphere({0, 10, 0}, 1).empty());

  // the global switch decides for queries that leave it to it
  physics::setQueriesHitTriggers(false);
  EXPECT_EQ(names(physics::overlapSphere({0, 1, -5}, 0.5f)), std::vector<std::string>{});
  physics::setQueriesHitTriggers(true);
  EXPECT_EQ(names(physics::overlapSphere({0, 1, -5}, 0.5f)), std::vector<std::string>{"Zone"});
}

TEST_F(PhysicsTest, QueriesSeeObjectsMovedAddedAndDisabledThisFrame) {
  ground();
  GameObject& wall = box("Wall", {5, 1, 0}, {1, 2, 4});
  engine().runFrame();
  wall.transform().setPosition({8, 1, 0});
  RaycastHit hit;
  ASSERT_TRUE(physics::raycast({0, 1, 0}, {1, 0, 0}, &hit));
  EXPECT_NEAR(hit.distance, 7.5f, 1e-3);
  wall.getComponent<Collider>()->setEnabled(false);
  EXPECT_FALSE(physics::raycast({0, 1, 0}, {1, 0, 0}));
  box("Late", {3, 1, 0}, {1, 2, 4});
  ASSERT_TRUE(physics::raycast({0, 1, 0}, {1, 0, 0}, &hit));
  EXPECT_EQ(hit.gameObject->name(), "Late");
}

// ---------------------------------------------------------------------------------------------
// Bodies

TEST_F(PhysicsTest, ForceModesChangeVelocityByMassAndStep) {
  struct Case {
    ForceMode mode;
    float expected;  // velocity after one step of a 2 kg body pushed with 10
  };
  const Case cases[] = {
      {ForceMode::Force, 10.0f / 2 * 0.02f},
      {ForceMode::Acceleration, 10.0f * 0.02f},
      {ForceMode::Impulse, 10.0f / 2},
      {ForceMode::VelocityChange, 10.0f},
  };
  std::vector<Rigidbody*> bodies;
  for (const Case& c : cases) {
    GameObject& o = sphere(fmt::format("Ball{}", bodies.size()), {static_cast<float>(bodies.size()) * 10, 10, 0}, 0.5f);
    auto& rb = *o.getComponent<Rigidbody>();
    rb.mass = 2;
    rb.useGravity = false;
    rb.addForce({10, 0, 0}, c.mode);
    bodies.push_back(&rb);
  }
  clock().setStep(0.021);  // one fixed step a frame
  engine().runFrames(2);   // the first frame has no time
  for (std::size_t i = 0; i < bodies.size(); ++i) EXPECT_NEAR(bodies[i]->velocity().x, cases[i].expected, 1e-4) << i;
  // a force lasts one step; what it gave stays
  engine().runFrames(5);
  for (std::size_t i = 0; i < bodies.size(); ++i) EXPECT_NEAR(bodies[i]->velocity().x, cases[i].expected, 1e-4) << i;
  // kinematic bodies take no force
  bodies[3]->isKinematic = true;
  bodies[3]->addForce({10, 0, 0}, ForceMode::VelocityChange);
  engine().runFrame();
  EXPECT_NEAR(bodies[3]->transform().position().x, 30 + 10 * 0.021f * 6, 0.3f);
}

TEST_F(PhysicsTest, DynamicBodiesFallAndComeToRestWrittenBackBeforeUpdate) {
  ground();
  GameObject& ball = sphere("Ball", {0, 3, 0}, 0.5f);
  struct Reader : Behaviour {
    std::vector<float> seen;
    void update() override { seen.push_back(transform().position().y); }
  };
  auto& reader = ball.addComponent<Reader>();
  seconds(3);
  EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.02f);
  // falls, lands (sinking in a little at that speed) and never bounces above its rest height
  const auto landed = std::find_if(reader.seen.begin(), reader.seen.end(), [](float y) { return y < 0.52f; });
  ASSERT_NE(landed, reader.seen.end());
  EXPECT_TRUE(std::is_sorted(reader.seen.rbegin() + (reader.seen.end() - landed), reader.seen.rend()));
  EXPECT_LE(*std::max_element(landed, reader.seen.end()), 0.51f);
  EXPECT_LT(reader.seen[5], 3.0f);
  auto& rb = *ball.getComponent<Rigidbody>();
  EXPECT_NEAR(glm::length(rb.velocity()), 0, 0.05f);
  // falls asleep, a push wakes it
  seconds(3);
  EXPECT_TRUE(rb.isSleeping());
  rb.addForce({0, 5, 0}, ForceMode::VelocityChange);
  EXPECT_FALSE(rb.isSleeping());
  seconds(0.1);
  EXPECT_GT(ball.transform().position().y, 0.6f);
}

// Bodies under a parent object, turned and stacked (a level's crates under their arena):
// a collider's place in its body, worked out from world poses each step, must not
// count as moved through rounding, or the body is rebuilt each step and never sleeps.
TEST_F(PhysicsTest, ATurnedBodyUnderAParentComesToRestAndSleeps) {
  ground();
  GameObject& arena = engine().createObject("Arena");
  std::vector<Rigidbody*> crates;
  for (int i = 0; i < 3; ++i) {
    GameObject& crate = arena.createChild(fmt::format("Crate{}", i));
    crate.transform().localPosition = {-6.0f + 0.3f * static_cast<float>(i), 0.8f + 1.6f * static_cast<float>(i), 4.0f};
    crate.transform().localRotation = glm::angleAxis(glm::radians(20.0f * static_cast<float>(i)), vec3(0, 1, 0));
    crate.addComponent<BoxCollider>().size = {1.6f, 1.6f, 1.6f};
    auto& rb = crate.addComponent<Rigidbody>();
    rb.mass = 20;
    crates.push_back(&rb);
  }
  engine().runFrame();
  crates[0]->setAngularVelocity({0, 1.5f, 0});  // turns a little, then rests
  seconds(8);
  for (Rigidbody* rb : crates) EXPECT_TRUE(rb->isSleeping()) << rb->gameObject().name();
}

// Stacks of the arena's crates (1.6 m, 20 kg) left alone come to rest and fall asleep standing
// (settling shifts a crate a few centimetres; a fall would move it a metre): a column four high
// turned a little more at each level, a pyramid of six, and the arena's pair with one on top.
struct CrateStack {
  std::string name;
  std::vector<std::pair<vec3, float>> crates;  // position under the arena, turn about Y (degrees)
};

class CrateStacks : public PhysicsTest, public ::testing::WithParamInterface<CrateStack> {};

TEST_P(CrateStacks, ComeToRestInPlaceAndSleep) {
  ground();
  GameObject& arena = engine().createObject("Arena");
  std::vector<Rigidbody*> crates;
  for (const auto& [pos, yaw] : GetParam().crates) {
    GameObject& crate = arena.createChild(fmt::format("Crate{}", crates.size()));
    crate.transform().localPosition = pos;
    crate.transform().localRotation = glm::angleAxis(glm::radians(yaw), vec3(0, 1, 0));
    crate.addComponent<BoxCollider>().size = {1.6f, 1.6f, 1.6f};
    auto& rb = crate.addComponent<Rigidbody>();
    rb.mass = 20;
    crates.push_back(&rb);
  }
  seconds(10);
  for (std::size_t i = 0; i < crates.size(); ++i) {
    SCOPED_TRACE(crates[i]->gameObject().name());
    EXPECT_TRUE(crates[i]->isSleeping());
    EXPECT_LT(glm::distance(crates[i]->transform().localPosition, GetParam().crates[i].first), 0.2f)
        << "still standing";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CrateStacks,
    ::testing::Values(
        CrateStack{"ColumnOfFour", {{{0, 0.8f, 0}, 0}, {{0, 2.4f, 0}, 12}, {{0, 4.0f, 0}, 24}, {{0, 5.6f, 0}, 36}}},
        CrateStack{"PyramidOfSix",
                   {{{-1.65f, 0.8f, 0}, 0},
                    {{0, 0.8f, 0}, 0},
                    {{1.65f, 0.8f, 0}, 0},
                    {{-0.825f, 2.4f, 0}, 0},
                    {{0.825f, 2.4f, 0}, 0},
                    {{0, 4.0f, 0}, 0}}},
        CrateStack{"ArenaPairWithOneOnTop", {{{-6, 0.8f, 4}, 0}, {{-4.4f, 0.8f, 4}, 12}, {{-5.2f, 2.4f, 4}, 24}}}),
    [](const ::testing::TestParamInfo<CrateStack>& i) { return i.param.name; });

// A collider belongs to the nearest enabled body on its object or above, however that changes
// while the game runs: re-parented from one body to another or out to the root, its body
// switched off and on, a body added above it, and its parent object switched off and on.
TEST_F(PhysicsTest, AColliderFollowsTheBodyAboveItAsTheTreeChanges) {
  ground();
  GameObject& a = engine().createObject("A");
  a.transform().setPosition({-3, 1, 0});
  auto& bodyA = a.addComponent<Rigidbody>();
  bodyA.useGravity = false;
  GameObject& b = engine().createObject("B");
  b.transform().setPosition({3, 1, 0});
  auto& bodyB = b.addComponent<Rigidbody>();
  bodyB.useGravity = false;
  GameObject& holder = a.createChild("Holder");
  GameObject& part = holder.createChild("Part");
  part.transform().localPosition = {0, 0, 0.5f};
  auto& box = part.addComponent<BoxCollider>();
  box.size = {0.4f, 0.4f, 0.4f};
  auto stepThen = [&] {
    seconds(0.1);  // a few steps
    return box.attachedRigidbody();
  };
  EXPECT_EQ(stepThen(), &bodyA);
  holder.transform().setParent(&b.transform(), false);
  EXPECT_EQ(stepThen(), &bodyB) << "re-parented under B";
  // the shape went with it: a ray at B's side finds the part, none at A's
  RaycastHit hit;
  ASSERT_TRUE(physics::raycast({3, 5, 0.5f}, {0, -1, 0}, &hit));
  EXPECT_EQ(hit.collider, &box);
  EXPECT_EQ(hit.rigidbody, &bodyB);
  EXPECT_FALSE(physics::raycast({-3, 5, 0.5f}, {0, -1, 0}, &hit, 4.5f));
  holder.transform().setParent(nullptr, false);
  EXPECT_EQ(stepThen(), nullptr) << "at the root: static";
  holder.transform().setParent(&a.transform(), false);
  EXPECT_EQ(stepThen(), &bodyA);
  bodyA.setEnabled(false);
  EXPECT_EQ(stepThen(), nullptr) << "its body switched off";
  auto& holderBody = holder.addComponent<Rigidbody>();
  holderBody.useGravity = false;
  EXPECT_EQ(stepThen(), &holderBody) << "a body added between";
  holderBody.setEnabled(false);
  bodyA.setEnabled(true);
  EXPECT_EQ(stepThen(), &bodyA);
  holder.setActive(false);
  EXPECT_EQ(stepThen(), nullptr) << "switched off with its parent";
  holder.setActive(true);
  EXPECT_EQ(stepThen(), &bodyA) << "back on under A";
}

TEST_F(PhysicsTest, InterpolatedBodiesMoveEveryFrameBetweenSteps) {
  // 60 frames a second over 50 steps a second: a plain body stands still in some frames, an
  // interpolating one moves by about a frame's worth in each
  std::vector<Rigidbody*> bodies;
  for (auto mode : {RigidbodyInterpolation::None, RigidbodyInterpolation::Interpolate}) {
    GameObject& o =
        sphere(mode == RigidbodyInterpolation::None ? "Plain" : "Smooth", {0, 5, bodies.size() * 3.0f}, 0.5f);
    auto& rb = *o.getComponent<Rigidbody>();
    rb.useGravity = false;
    rb.interpolation = mode;
    rb.setVelocity({3, 0, 0});
    bodies.push_back(&rb);
  }
  engine().runFrames(10);
  int plainStill = 0;
  float lastPlain = bodies[0]->transform().position().x, lastSmooth = bodies[1]->transform().position().x;
  for (int i = 0; i < 60; ++i) {
    engine().runFrame();
    const float plain = bodies[0]->transform().position().x, smooth = bodies[1]->transform().position().x;
    if (plain == lastPlain) ++plainStill;
    EXPECT_NEAR(smooth - lastSmooth, 3.0f / 60, 0.02f) << i;
    lastPlain = plain;
    lastSmooth = smooth;
  }
  EXPECT_GE(plainStill, 8);
  // the simulation itself is the same: the smooth one trails by less than a step
  EXPECT_NEAR(bodies[1]->position().x, bodies[0]->position().x, 1e-4);
  EXPECT_LT(bodies[0]->transform().position().x - bodies[1]->transform().position().x, 3.0f * 0.02f + 1e-3f);
}

// A kinematic body standing against a crate (an idle enemy's capsule by it) lets the crate
// sleep; moved again, it wakes the crate and pushes it.
TEST_F(PhysicsTest, AStillKinematicBodyLetsWhatItTouchesSleepAndWakesItWhenMoved) {
  ground();
  GameObject& crate = box("Crate", {1.0f, 0.5f, 0}, {1, 1, 1}, true);
  GameObject& leaner = box("Leaner", {0, 0.5f, 0}, {1, 1, 1}, true);
  leaner.getComponent<Rigidbody>()->isKinematic = true;
  seconds(5);
  auto& rb = *crate.getComponent<Rigidbody>();
  EXPECT_TRUE(rb.isSleeping());
  const float before = crate.transform().position().x;
  for (int i = 1; i <= 60; ++i) {
    leaner.transform().setPosition({static_cast<float>(i) * 0.02f, 0.5f, 0});
    engine().runFrame();
  }
  EXPECT_FALSE(rb.isSleeping());
  EXPECT_GT(crate.transform().position().x, before + 0.9f);
}

TEST_F(PhysicsTest, KinematicBodyPushesDynamicOnesAndFollowsItsTransform) {
  ground();
  GameObject& crate = box("Crate", {2, 0.5f, 0}, {1, 1, 1}, true);
  GameObject& pusher = box("Pusher", {0, 0.5f, 0}, {1, 1, 1}, true);
  pusher.getComponent<Rigidbody>()->isKinematic = true;
  engine().runFrame();
  for (int i = 0; i < 120; ++i) {
    pusher.transform().setPosition({static_cast<float>(i) * 0.03f, 0.5f, 0});
    engine().runFrame();
  }
  const float pusherX = pusher.transform().position().x;
  EXPECT_NEAR(pusherX, 119 * 0.03f, 1e-4);                    // the simulation never moved it
  EXPECT_GT(crate.transform().position().x, pusherX + 0.9f);  // pushed ahead, not passed through
  EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f);

  // switching to simulated keeps the pose and falls from there
  auto& rb = *pusher.getComponent<Rigidbody>();
  pusher.transform().setPosition({-5, 4, 0});
  rb.isKinematic = false;
  rb.setVelocity({1, 0, 0});
  EXPECT_NEAR(rb.velocity().x, 1, 1e-4);
  seconds(0.2);
  EXPECT_LT(pusher.transform().position().y, 4.0f);
  EXPECT_GT(pusher.transform().position().x, -5.0f);
  // and back: it stays where its transform says
  rb.isKinematic = true;
  pusher.transform().setPosition({-5, 4, 0});
  seconds(0.5);
  EXPECT_NEAR(pusher.transform().position().y, 4.0f, 1e-4);
}

// A kinematic body's collider on a child object that moves inside it every step (an animated
// foot under a lower-leg bone): queries find it where it is now, it pushes what it walks into,
// and the body, once simulated, falls and lands on it.
TEST_F(PhysicsTest, AChildColliderMovingInsideAKinematicBodyIsMetWhereItIs) {
  ground();
  GameObject& leg = box("Leg", {0, 1.5f, 0}, {0.3f, 1, 0.3f}, true);
  leg.getComponent<Rigidbody>()->isKinematic = true;
  GameObject& foot = engine().createObject("Foot");
  foot.transform().setParent(&leg.transform(), false);
  foot.transform().localPosition = {0, -0.8f, 0};
  foot.addComponent<BoxCollider>().size = {0.4f, 0.4f, 0.4f};
  GameObject& crate = box("Crate", {2.0f, 0.5f, 0}, {1, 1, 1}, true);
  engine().runFrame();
  for (int i = 1; i <= 100; ++i) {
    foot.transform().localPosition = {static_cast<float>(i) * 0.03f, -0.8f, 0};
    engine().runFrame();
    if (i % 25 != 0) continue;
    RaycastHit hit;
    const float x = static_cast<float>(i) * 0.03f;
    ASSERT_TRUE(physics::raycast({x, 0.7f, 2}, {0, 0, -1}, &hit, 4)) << i;
    EXPECT_EQ(hit.gameObject, &foot) << i;
    EXPECT_NEAR(hit.point.z, 0.2f, 0.05f) << i;
  }
  // the foot reached x = 3 and shoved the crate ahead of it (the body itself stands, so the
  // crate is pushed out of the foot rather than struck: it may overlap it a little)
  EXPECT_GT(crate.transform().position().x, 3.0f + 0.2f + 0.5f - 0.2f);
  auto& rb = *leg.getComponent<Rigidbody>();
  rb.isKinematic = false;
  seconds(2);
  // the body fell and came to rest on the ground, not through it
  EXPECT_LT(leg.transform().position().y, 1.4f);
  EXPECT_GT(foot.transform().position().y, 0.1f);
  EXPECT_LT(glm::length(rb.velocity()), 0.2f);
}

TEST_F(PhysicsTest, FrozenRotationAndGravityOff) {
  ground();
  GameObject& o = box("Tall", {0, 1, 0}, {0.4f, 2, 0.4f}, true);
  auto& rb = *o.getComponent<Rigidbody>();
  rb.constraints = kFreezeRotation;
  engine().runFrame();
  rb.addForceAtPosition({20, 0, 0}, {0, 2, 0}, ForceMode::Impulse);  // would tip it over
  seconds(1);
  EXPECT_NEAR(std::abs(glm::dot(o.transform().rotation(), glm::quat(1, 0, 0, 0))), 1, 1e-4);

  GameObject& floater = sphere("Floater", {10, 5, 0}, 0.5f);
  floater.getComponent<Rigidbody>()->useGravity = false;
  seconds(1);
  EXPECT_NEAR(floater.transform().position().y, 5, 1e-4);
}

TEST_F(PhysicsTest, IgnoredPairsPassThroughEachOther) {
  GameObject& g = ground();
  GameObject& a = box("A", {0, 2, 0}, {1, 1, 1}, true);
  GameObject& b = box("B", {3, 2, 0}, {1, 1, 1}, true);
  physics::ignoreCollision(*a.getComponent<Collider>(), *g.getComponent<Collider>());
  EXPECT_TRUE(physics::getIgnoreCollision(*g.getComponent<Collider>(), *a.getComponent<Collider>()));
  seconds(1);
  EXPECT_LT(a.transform().position().y, -1.0f);  // fell through
  EXPECT_NEAR(b.transform().position().y, 0.5f, 0.05f);
  // undone: it comes to rest on the ground again
  physics::ignoreCollision(*a.getComponent<Collider>(), *g.getComponent<Collider>(), false);
  a.transform().setPosition({0, 2, 0});
  a.getComponent<Rigidbody>()->setVelocity(vec3(0));
  seconds(2);
  EXPECT_NEAR(a.transform().position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, CapsuleResizedAtRunTime) {
  ground();
  GameObject& o = engine().createObject("Player");
  o.transform().setPosition({0, 0, 0});
  auto& cap = o.addComponent<CapsuleCollider>();
  cap.center = {0, 0.9f, 0};
  cap.height = 1.8f;
  cap.radius = 0.3f;
  auto& rb = o.addComponent<Rigidbody>();
  rb.constraints = kFreezeRotation;
  seconds(1);
  EXPECT_NEAR(o.transform().position().y, 0, 0.03f);
  RaycastHit hit;
  ASSERT_TRUE(physics::raycast({0, 5, 0}, {0, -1, 0}, &hit));
  EXPECT_NEAR(hit.point.y, 1.8f, 0.03f);
  // crouch: three quarters of the height, centre with it; queries see it after a sync (or
  // the next step), and at once with automatic syncing
  cap.height = 1.8f * 0.75f;
  cap.center = {0, 0.9f * 0.75f, 0};
  ASSERT_TRUE(physics::raycast({0, 5, 0}, {0, -1, 0}, &hit));
  EXPECT_NEAR(hit.point.y, 1.8f, 0.03f);
  physics::syncTransforms();
  ASSERT_TRUE(physics::raycast({0, 5, 0}, {0, -1, 0}, &hit));
  EXPECT_NEAR(hit.point.y, 1.35f, 0.03f);
  physics::setAutoSyncTransforms(true);
  cap.height = 1.8f;
  cap.center = {0, 0.9f, 0};
  ASSERT_TRUE(physics::raycast({0, 5, 0}, {0, -1, 0}, &hit));
  EXPECT_NEAR(hit.point.y, 1.8f, 0.03f);
  cap.height = 1.8f * 0.75f;
  cap.center = {0, 0.9f * 0.75f, 0};
  ASSERT_TRUE(physics::raycast({0, 5, 0}, {0, -1, 0}, &hit));
  EXPECT_NEAR(hit.point.y, 1.35f, 0.03f);
  physics::setAutoSyncTransforms(false);
  seconds(0.5);
  EXPECT_NEAR(o.transform().position().y, 0, 0.03f);  // still standing on its feet
  // a bar at 1.6 m stops the standing capsule but not the crouched one
  box("Bar", {2, 1.7f, 0}, {0.2f, 0.2f, 2});
  for (int i = 0; i < 120; ++i) {
    rb.setVelocity({2, rb.velocity().y, 0});
    engine().runFrame();
  }
  EXPECT_GT(o.transform().position().x, 2.5f);
  // standing up again under the bar: the taller capsule is stopped by it on the way back
  cap.height = 1.8f;
  cap.center = {0, 0.9f, 0};
  for (int i = 0; i < 120; ++i) {
    rb.setVelocity({-2, rb.velocity().y, 0});
    engine().runFrame();
  }
  EXPECT_GT(o.transform().position().x, 2.0f);
}

TEST_F(PhysicsTest, ExplosionPushesBodiesInsideItsRadiusOnly) {
  std::vector<GameObject*> balls;
  for (float d : {1.0f, 3.0f, 6.0f}) {
    balls.push_back(&sphere(fmt::format("Ball{}", d), {d, 0, 0}, 0.3f));
    balls.back()->getComponent<Rigidbody>()->useGravity = false;
  }
  engine().runFrame();
  for (GameObject* b : balls) b->getComponent<Rigidbody>()->addExplosionForce(1000, {0, 0, 0}, 5);
  seconds(0.1);
  const float v1 = balls[0]->getComponent<Rigidbody>()->velocity().x;
  const float v3 = balls[1]->getComponent<Rigidbody>()->velocity().x;
  EXPECT_NEAR(v1, 1000 * (1 - 1.0f / 5) * 0.02f, 1e-2);  // falls off linearly
  EXPECT_NEAR(v3, 1000 * (1 - 3.0f / 5) * 0.02f, 1e-2);
  EXPECT_EQ(balls[2]->getComponent<Rigidbody>()->velocity(), vec3(0));
  EXPECT_EQ(balls[2]->transform().position(), vec3(6, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Contacts and triggers

// Writes "Name.Hook(Other)" lines into a shared log.
struct Recorder : Behaviour {
  std::vector<std::string>* out = nullptr;
  bool stays = false;
  void note(const char* hook, const GameObject& other) {
    out->push_back(name() + "." + hook + "(" + other.name() + ")");
  }
  void onCollisionEnter(const Collision& c) override {
    note("CollisionEnter", *c.gameObject);
    lastNormal = c.contacts.empty() ? vec3(0) : c.contacts[0].normal;
    enterVelocity = c.relativeVelocity;
  }
  void onCollisionStay(const Collision& c) override {
    if (stays) note("CollisionStay", *c.gameObject);
  }
  void onCollisionExit(const Collision& c) override { note("CollisionExit", *c.gameObject); }
  void onTriggerEnter(Collider& c) override { note("TriggerEnter", c.gameObject()); }
  void onTriggerStay(Collider& c) override {
    if (stays) note("TriggerStay", c.gameObject());
  }
  void onTriggerExit(Collider& c) override { note("TriggerExit", c.gameObject()); }
  vec3 lastNormal{0};
  vec3 enterVelocity{0};
};

TEST_F(PhysicsTest, CollisionEventsOnBothObjectsInAFixedOrder) {
  std::vector<std::string> log;
  GameObject& g = ground();
  GameObject& ball = sphere("Ball", {0, 2, 0}, 0.5f);
  auto& rg = g.addComponent<Recorder>();
  auto& rb = ball.addComponent<Recorder>();
  rg.out = rb.out = &log;
  seconds(1.5);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "Ground.CollisionEnter(Ball)");  // the older collider first
  EXPECT_EQ(log[1], "Ball.CollisionEnter(Ground)");
  EXPECT_NEAR(glm::distance(rb.lastNormal, vec3(0, 1, 0)), 0, 1e-3);  // toward the receiver
  EXPECT_NEAR(glm::distance(rg.lastNormal, vec3(0, -1, 0)), 0, 1e-3);
  EXPECT_LT(rg.enterVelocity.y, -3.0f);  // the ball's speed as it arrived, not after
  EXPECT_GT(rb.enterVelocity.y, 3.0f);
  // stays every step while touching
  log.clear();
  rg.stays = true;
  struct Steps : Behaviour {
    int n = 0;
    void fixedUpdate() override { ++n; }
  };
  auto& steps = ball.addComponent<Steps>();
  engine().runFrames(6);
  EXPECT_GE(steps.n, 4);
  EXPECT_EQ(log.size(), static_cast<std::size_t>(steps.n));
  EXPECT_EQ(log[0], "Ground.CollisionStay(Ball)");
  rg.stays = false;
  // lifted away: exits, in the same order
  log.clear();
  ball.transform().setPosition({0, 10, 0});
  engine().runFrames(3);
  EXPECT_EQ(log, (std::vector<std::string>{"Ground.CollisionExit(Ball)", "Ball.CollisionExit(Ground)"}));
}

// Each contact hook reaches the components that handle it: a side with no listener for the
// event is skipped, the other side still hears it with the points turned toward itself, and a
// component added later hears the next events.
TEST_F(PhysicsTest, EachContactHookReachesTheComponentsThatHandleIt) {
  struct Stays : Behaviour {
    int n = 0;
    vec3 normal{0.0f};
    void onCollisionStay(const Collision& c) override {
      ++n;
      if (!c.contacts.empty()) normal = c.contacts[0].normal;
    }
  };
  struct Enters : Behaviour {
    int n = 0;
    void onCollisionEnter(const Collision&) override { ++n; }
  };
  GameObject& g = ground();  // the older collider: told first
  GameObject& ball = sphere("Ball", {0, 0.7f, 0}, 0.5f);
  auto& enters = g.addComponent<Enters>();
  auto& stays = ball.addComponent<Stays>();
  seconds(1);
  EXPECT_EQ(enters.n, 1);
  EXPECT_GT(stays.n, 20);
  EXPECT_NEAR(glm::distance(stays.normal, vec3(0, 1, 0)), 0, 1e-3);  // toward the ball
  auto& late = g.addComponent<Stays>();
  const int before = stays.n;
  engine().runFrames(6);
  EXPECT_GE(late.n, 4);
  EXPECT_EQ(stays.n - before, late.n);
  EXPECT_NEAR(glm::distance(late.normal, vec3(0, -1, 0)), 0, 1e-3);  // toward the ground
  EXPECT_NEAR(glm::distance(stays.normal, vec3(0, 1, 0)), 0, 1e-3);
  EXPECT_EQ(enters.n, 1);
}

TEST_F(PhysicsTest, TriggerEventsAndContactsOnChildCollidersReachTheBody) {
  std::vector<std::string> log;
  ground();
  GameObject& zone = box("Zone", {0, 3, 0}, {2, 1, 2});
  zone.getComponent<Collider>()->isTrigger = true;
  GameObject& ball = engine().createObject("Ball");
  ball.transform().setPosition({0, 6, 0});
  ball.addComponent<Rigidbody>();
  GameObject& shell = ball.createChild("Shell");
  shell.addComponent<SphereCollider>().radius = 0.5f;
  for (GameObject* o : {&zone, &ball, &shell}) o->addComponent<Recorder>().out = &log;
  seconds(2);
  EXPECT_EQ(log,
            (std::vector<std::string>{"Zone.TriggerEnter(Shell)", "Shell.TriggerEnter(Zone)", "Ball.TriggerEnter(Zone)",
                                      "Zone.TriggerExit(Shell)", "Shell.TriggerExit(Zone)", "Ball.TriggerExit(Zone)",
                                      "Shell.CollisionEnter(Ground)", "Ball.CollisionEnter(Ground)"}));
}

TEST_F(PhysicsTest, HooksMayDestroyAndDisableDuringEvents) {
  ground();
  struct Breaker : Behaviour {
    void onCollisionEnter(const Collision& c) override { engine().destroy(*c.gameObject); }
  };
  struct Switcher : Behaviour {
    void onTriggerEnter(Collider& other) override { other.setEnabled(false); }
  };
  std::vector<GameObject*> balls;
  for (int i = 0; i < 4; ++i) {
    balls.push_back(&sphere(fmt::format("Ball{}", i), {static_cast<float>(i), 1 + 0.1f * i, 0}, 0.4f));
    balls.back()->addComponent<Breaker>();
  }
  GameObject& zone = box("Zone", {10, 1, 0}, {2, 2, 2});
  zone.getComponent<Collider>()->isTrigger = true;
  zone.addComponent<Switcher>();
  GameObject& faller = sphere("Faller", {10, 4, 0}, 0.3f);
  seconds(2);
  EXPECT_EQ(engine().find("Ground"), nullptr);  // the first ball's contact destroyed it
  EXPECT_FALSE(faller.getComponent<Collider>()->enabled());
  EXPECT_EQ(world().colliderCount(), 5u);  // four balls and the zone
}

// A pair that stops because a collider went away or the pair is ignored ends without an Exit,
// and its next touch is an Enter again, not a Stay.
TEST_F(PhysicsTest, AContactEndedByAColliderLeavingOrAnIgnoreStartsAgainWithAnEnter) {
  std::vector<std::string> log;
  GameObject& g = ground();
  GameObject& ball = sphere("Ball", {0, 0.5f, 0}, 0.5f);
  ball.getComponent<Rigidbody>()->sleepThreshold = 0;  // touching every step
  ball.addComponent<Recorder>().out = &log;
  engine().runFrames(5);
  ASSERT_EQ(log, (std::vector<std::string>{"Ball.CollisionEnter(Ground)"}));
  ASSERT_EQ(world().contactPairCount(), 1u);
  Collider& ballCollider = *ball.getComponent<Collider>();
  Collider& groundCollider = *g.getComponent<Collider>();
  for (const char* how : {"disabled", "ignored"}) {
    SCOPED_TRACE(how);
    log.clear();
    if (std::string(how) == "disabled") ballCollider.setEnabled(false);
    else physics::ignoreCollision(ballCollider, groundCollider);
    EXPECT_EQ(world().contactPairCount(), 0u);
    ball.transform().setPosition({0, 0.5f, 0});
    engine().runFrame();
    if (std::string(how) == "disabled") ballCollider.setEnabled(true);
    else physics::ignoreCollision(ballCollider, groundCollider, false);
    ball.transform().setPosition({0, 0.5f, 0});
    engine().runFrames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"Ball.CollisionEnter(Ground)"}));
    EXPECT_EQ(world().contactPairCount(), 1u);
  }
}

TEST_F(PhysicsTest, HookExceptionsAreLoggedAndTheStepGoesOn) {
  ground();
  struct Thrower : Behaviour {
    void onCollisionEnter(const Collision&) override { throw std::runtime_error("boom"); }
  };
  GameObject& ball = sphere("Ball", {0, 1, 0}, 0.5f);
  ball.addComponent<Thrower>();
  seconds(1);
  EXPECT_TRUE(logs().contains("Exception in Ball.OnCollisionEnter: boom"));
  EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.02f);
}

// ---------------------------------------------------------------------------------------------
// Materials

TEST_F(PhysicsTest, FrictionAndBouncinessFromMaterials) {
  GameObject& g = ground();
  GameObject& slider = box("Slider", {0, 0.5f, 0}, {1, 1, 1}, true);
  slider.getComponent<Collider>()->material().dynamicFriction = 1.0f;
  GameObject& ice = box("Ice", {0, 0.5f, 5}, {1, 1, 1}, true);
  auto& iceMat = ice.getComponent<Collider>()->material();
  iceMat.dynamicFriction = iceMat.staticFriction = 0;
  engine().runFrame();
  for (GameObject* o : {&slider, &ice}) o->getComponent<Rigidbody>()->setVelocity({5, 0, 0});
  seconds(1);
  EXPECT_LT(slider.transform().position().x, ice.transform().position().x - 1.0f);
  // an instance is the collider's own: the ground's shared default is untouched
  EXPECT_EQ(g.getComponent<Collider>()->sharedMaterial, nullptr);
  EXPECT_EQ(iceMat.name, "Default (Instance)");

  GameObject& ball = sphere("Bouncy", {10, 3, 0}, 0.5f);
  ball.getComponent<Collider>()->material().bounciness = 1.0f;
  g.getComponent<Collider>()->material().bounciness = 1.0f;
  std::vector<float> ys;
  for (int i = 0; i < 120; ++i) {
    engine().runFrame();
    ys.push_back(ball.transform().position().y);
  }
  const auto lowest = std::min_element(ys.begin(), ys.end());
  EXPECT_NEAR(*lowest, 0.5f, 0.05f);
  const float highest = *std::max_element(lowest, ys.end());
  EXPECT_GT(highest, 1.5f);  // came back up a good part of the way
}

// Rolling resistance: a rolling ball slows by default, a material may take that away or make
// it stop soon.
TEST_F(PhysicsTest, RollingResistanceIsOnRoundBodiesOrAMaterialsChoice) {
  struct Case {
    const char* name;
    std::optional<float> rolling;
    float slowestAfter;  // speed after 4 s of rolling from 3 m/s
    float fastestAfter;
  };
  // (without resistance only the body's angular drag slows it, to about 2.8 m/s)
  for (const Case& c : {Case{"default", std::nullopt, 1.5f, 2.6f}, Case{"material's none", 0.0f, 2.7f, 3.0f},
                        Case{"material's much", 0.2f, 0.0f, 0.05f}}) {
    SCOPED_TRACE(c.name);
    emptyScene();
    ground();
    GameObject& ball = sphere("Ball", {0, 0.5f, 0}, 0.5f);
    if (c.rolling) ball.getComponent<SphereCollider>()->material().rollingFriction = c.rolling;
    auto& rb = *ball.getComponent<Rigidbody>();
    rb.sleepThreshold = 0;  // measured while still rolling, not put to sleep
    engine().runFrame();
    rb.setVelocity({3, 0, 0});
    rb.setAngularVelocity({0, 0, -6});  // rolling without slip
    seconds(4);
    const float speed = glm::length(rb.velocity());
    EXPECT_GE(speed, c.slowestAfter);
    EXPECT_LE(speed, c.fastestAfter);
  }
}

// ---------------------------------------------------------------------------------------------
// Joints

TEST_F(PhysicsTest, JointedChainSettlesOnTheGround) {
  ground();
  world().setSolverIterations(30);
  // eleven capsule bones in a line, each tied to the last by a character joint
  std::vector<GameObject*> bones;
  for (int i = 0; i < 11; ++i) {
    GameObject& o = engine().createObject(fmt::format("Bone{}", i));
    o.transform().setPosition({static_cast<float>(i) * 0.4f, 2.0f + 0.02f * static_cast<float>(i), 0});
    auto& cap = o.addComponent<CapsuleCollider>();
    cap.radius = 0.1f;
    cap.height = 0.38f;
    cap.direction = 0;
    o.addComponent<Rigidbody>().mass = 3;
    if (i > 0) {
      auto& j = o.addComponent<CharacterJoint>();
      j.connectedBody = bones.back()->getComponent<Rigidbody>();
      j.anchor = {-0.2f, 0, 0};
      j.swing1Limit = j.swing2Limit = 40;
    }
    bones.push_back(&o);
  }
  seconds(6);
  float maxSpeed = 0;
  for (int frame = 0; frame < 60; ++frame) {
    engine().runFrame();
    for (GameObject* b : bones) maxSpeed = std::max(maxSpeed, glm::length(b->getComponent<Rigidbody>()->velocity()));
  }
  EXPECT_LT(maxSpeed, 0.05f);  // at rest, no jitter
  for (std::size_t i = 0; i < bones.size(); ++i) {
    const vec3 p = bones[i]->transform().position();
    EXPECT_FALSE(glm::any(glm::isnan(p)));
    EXPECT_NEAR(p.y, 0.1f, 0.05f);  // lying on the ground
    if (i > 0) {                    // joints held: neighbours stay a bone apart
      EXPECT_NEAR(glm::distance(p, bones[i - 1]->transform().position()), 0.4f, 0.05f);
    }
  }
}

// A ragdoll rig as a character carries one: eleven nested bones, each a body with a collider
// and (but the hips) a character joint to its parent's body; kinematic while animated.
struct RigBone {
  const char* name;
  int parent;  // index, -1 for the hips
  vec3 local;  // position in the parent
  int axis;    // the bone's direction: 0 = X, 1 = Y (capsules); -1: a box or a sphere
  float length, radius;
};
const RigBone kRig[] = {
    {"Hips", -1, {0, 1.02f, 0}, -1, 0.3f, 0.12f},      {"Chest", 0, {0, 0.3f, 0}, 1, 0.3f, 0.13f},
    {"Head", 1, {0, 0.35f, 0}, -1, 0.0f, 0.12f},       {"UpperArmL", 1, {0.22f, 0.2f, 0}, 0, 0.3f, 0.05f},
    {"LowerArmL", 3, {0.3f, 0, 0}, 0, 0.28f, 0.045f},  {"UpperArmR", 1, {-0.22f, 0.2f, 0}, 0, 0.3f, 0.05f},
    {"LowerArmR", 5, {-0.3f, 0, 0}, 0, 0.28f, 0.045f}, {"UpperLegL", 0, {0.1f, -0.1f, 0}, 1, 0.45f, 0.07f},
    {"LowerLegL", 7, {0, -0.45f, 0}, 1, 0.45f, 0.06f}, {"UpperLegR", 0, {-0.1f, -0.1f, 0}, 1, 0.45f, 0.07f},
    {"LowerLegR", 9, {0, -0.45f, 0}, 1, 0.45f, 0.06f},
};

TEST_F(PhysicsTest, RagdollRigFallsFromKinematicAndSettles) {
  ground();
  std::vector<GameObject*> bones;
  GameObject& character = engine().createObject("Character");
  for (const RigBone& b : kRig) {
    GameObject& o = (b.parent < 0 ? character : *bones[static_cast<std::size_t>(b.parent)]).createChild(b.name);
    o.transform().localPosition = b.local;
    // limbs hang from their joint: the collider runs from the bone's origin along its direction
    const bool leg = std::string(b.name).find("Leg") != std::string::npos;
    const float sign = (b.axis == 0 && b.local.x < 0) || leg ? -1.0f : 1.0f;
    if (b.axis < 0 && b.length == 0) {
      o.addComponent<SphereCollider>().radius = b.radius;
    } else if (b.axis < 0) {
      o.addComponent<BoxCollider>().size = {b.length, 0.2f, 0.2f};
    } else {
      auto& cap = o.addComponent<CapsuleCollider>();
      cap.direction = b.axis;
      cap.radius = b.radius;
      cap.height = b.length;
      cap.center[b.axis] = sign * b.length * 0.5f;
    }
    auto& rb = o.addComponent<Rigidbody>();
    rb.mass = 3;
    rb.isKinematic = true;
    if (b.parent >= 0) {
      auto& j = o.addComponent<CharacterJoint>();
      j.connectedBody = bones[static_cast<std::size_t>(b.parent)]->getComponent<Rigidbody>();
      j.axis = b.axis == 0 ? vec3(1, 0, 0) : vec3(0, 1, 0);
      j.swing1Limit = j.swing2Limit = 50;
    }
    bones.push_back(&o);
  }
  // animated: it stands still, the bodies follow the bones
  seconds(0.5);
  EXPECT_NEAR(bones[0]->transform().position().y, 1.02f, 1e-4);
  // the fall: every body simulated at once, given a push
  for (GameObject* b : bones) {
    b->getComponent<Rigidbody>()->isKinematic = false;
    b->getComponent<Rigidbody>()->setVelocity({0, 0, 1.5f});
  }
  seconds(5);
  // at rest: over a second no bone strays by more than 2 cm from where it lies (a hand resting
  // on the chest keeps a small tremble in Bullet, about a centimetre, nothing that shows)
  std::vector<vec3> lo, hi;
  for (GameObject* b : bones) lo.push_back(b->transform().position()), hi.push_back(b->transform().position());
  for (int i = 0; i < 60; ++i) {
    engine().runFrame();
    for (std::size_t k = 0; k < bones.size(); ++k) {
      lo[k] = glm::min(lo[k], bones[k]->transform().position());
      hi[k] = glm::max(hi[k], bones[k]->transform().position());
    }
  }
  for (std::size_t i = 0; i < bones.size(); ++i) {
    SCOPED_TRACE(kRig[i].name);
    const vec3 p = bones[i]->transform().position();
    EXPECT_FALSE(glm::any(glm::isnan(p)));
    EXPECT_LT(glm::length(hi[i] - lo[i]), 0.02f);
    EXPECT_GT(p.y, -0.02f);  // lying on the ground, not in it
    EXPECT_LT(p.y, 0.5f);
    if (kRig[i].parent >= 0) {  // the joints held: each bone sits where its parent's joint is
      EXPECT_NEAR(glm::distance(bones[i]->transform().localPosition, kRig[i].local), 0, 0.05f);
    }
  }
  EXPECT_GT(bones[0]->transform().position().z, 0.2f);  // fell the way it was pushed
  // back to animated: the bones stay where the fall left them until something moves them
  std::vector<vec3> lying;
  for (GameObject* b : bones) lying.push_back(b->transform().position());
  for (GameObject* b : bones) b->getComponent<Rigidbody>()->isKinematic = true;
  seconds(0.5);
  for (std::size_t i = 0; i < bones.size(); ++i)
    EXPECT_NEAR(glm::distance(bones[i]->transform().position(), lying[i]), 0, 1e-4) << kRig[i].name;
}

TEST_F(PhysicsTest, HingeKeepsItsAxisAndFixedJointHolds) {
  // a door on a hinge about world Y, pushed: turns about Y only
  GameObject& door = box("Door", {0.5f, 1, 0}, {1, 2, 0.1f}, true);
  auto& hinge = door.addComponent<HingeJoint>();
  hinge.anchor = {-0.5f, 0, 0};
  hinge.axis = {0, 1, 0};
  hinge.useLimits = true;
  hinge.minLimit = -30;
  hinge.maxLimit = 30;
  door.getComponent<Rigidbody>()->useGravity = false;
  engine().runFrame();
  door.getComponent<Rigidbody>()->addForceAtPosition({0, 0, 50}, {1, 1, 0}, ForceMode::Impulse);
  seconds(2);
  const vec3 euler = door.transform().eulerAngles();
  EXPECT_NEAR(door.transform().transformPoint({-0.5f, 0, 0}).x, 0, 0.02f);  // the hinge edge stayed
  EXPECT_LE(std::abs(std::remainder(euler.y, 360.0f)), 31.0f);
  EXPECT_NEAR(std::abs(glm::dot(door.transform().up(), vec3(0, 1, 0))), 1, 1e-3);

  // a weight fixed under a static anchor hangs there
  GameObject& anchor = box("Anchor", {5, 5, 0}, {0.2f, 0.2f, 0.2f});
  (void)anchor;
  GameObject& weight = box("Weight", {5, 4, 0}, {0.5f, 0.5f, 0.5f}, true);
  weight.addComponent<FixedJoint>();
  seconds(1);
  EXPECT_NEAR(weight.transform().position().y, 4, 0.02f);

  // tied to a held body that is then destroyed: it falls, it is not pinned to the world instead
  GameObject& hand = box("Hand", {10, 5, 0}, {0.2f, 0.2f, 0.2f}, true);
  hand.getComponent<Rigidbody>()->isKinematic = true;
  GameObject& bag = box("Bag", {10, 4, 0}, {0.5f, 0.5f, 0.5f}, true);
  bag.addComponent<FixedJoint>().connectedBody = hand.getComponent<Rigidbody>();
  seconds(1);
  EXPECT_NEAR(bag.transform().position().y, 4, 0.02f);
  engine().destroy(hand);
  seconds(0.5);
  EXPECT_LT(bag.transform().position().y, 3.0f);
}

// ---------------------------------------------------------------------------------------------
// Replays

TEST_F(PhysicsTest, SameSeedGivesTheSamePositions) {
  auto run = [](std::uint64_t seed) {
    resetAllStatics();
    random().seed(seed);
    Engine e;
    e.registerScene(
        {0, "pile", [](Scene& s) {
           GameObject& g = s.createObject("Ground");
           g.transform().setPosition({0, -0.5f, 0});
           g.addComponent<BoxCollider>().size = {20, 1, 20};
           for (int i = 0; i < 30; ++i) {
             GameObject& o = s.createObject(fmt::format("Crate{}", i));
             o.transform().setPosition({random().range(-2.0f, 2.0f), 1.0f + i * 0.6f, random().range(-2.0f, 2.0f)});
             o.transform().setEulerAngles({0, random().range(0.0f, 90.0f), 0});
             o.addComponent<BoxCollider>().size = vec3(0.5f);
             o.addComponent<Rigidbody>();
           }
         }});
    e.loadSceneNow(0);
    e.runFor(3);
    std::vector<vec3> out;
    for (int i = 0; i < 30; ++i) out.push_back(e.find(fmt::format("Crate{}", i))->transform().position());
    return out;
  };
  const auto a = run(7), b = run(7), c = run(8);
  EXPECT_EQ(a, b);  // bit for bit
  EXPECT_NE(a, c);
}

}  // namespace
}  // namespace ql
