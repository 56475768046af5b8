// Navigation: the mesh from level geometry, agents walking around obstacles and stopping at
// their stopping distance, the crowd keeping agents apart, off-mesh cases, many requests at once,
// meshes of reloaded scenes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/navigation.h"
#include "platform/physics.h"
#include "support/engine_fixture.h"

namespace ql {
namespace {

using glm::vec3;

// A 20 x 20 m floor (top at y = 0) with a wall across the middle (x = 0, z from -4 to 4) and,
// 10 m beyond the floor's east edge, an island nobody can walk to.
void buildLevel(Scene& s) {
  auto box = [&](const char* name, vec3 pos, vec3 size) {
    GameObject& o = s.createObject(name);
    o.transform().setPosition(pos);
    o.addComponent<BoxCollider>().size = size;
  };
  box("Floor", {0, -0.5f, 0}, {20, 1, 20});
  box("Wall", {0, 1, 0}, {1, 2, 8});
  box("Island", {25, -0.5f, 0}, {6, 1, 6});
}

class NavigationTest : public test::EngineTest {
 protected:
  NavigationTest() {
    engine().registerScene({0, "level", buildLevel});
    engine().loadSceneNow(0);
    engine().runFrame();  // the scene's first frame builds the mesh
  }
  NavigationSystem& nav() { return NavigationSystem::of(engine()); }
  NavMeshAgent& agent(const std::string& name, vec3 at) {
    GameObject& o = engine().createObject(name);
    o.transform().setPosition(at);
    return o.addComponent<NavMeshAgent>();
  }
};

TEST_F(NavigationTest, MeshIsBuiltAtTheScenesFirstFrame) {
  ASSERT_TRUE(nav().hasMesh());
  EXPECT_GT(nav().polygonCount(), 2);
  EXPECT_LT(nav().lastBuildSeconds(), 0.5);
  NavMeshHit hit;
  ASSERT_TRUE(nav().samplePosition({3, 1, 3}, 2, &hit));
  EXPECT_NEAR(hit.position.y, 0, 0.15f);
  EXPECT_FALSE(nav().samplePosition({0, 0, 0}, 0.3f, &hit));  // under the wall, eroded by the radius
  std::vector<DebugLine> lines;
  nav().debugLines(lines);
  EXPECT_GT(lines.size(), 6u);
}

TEST_F(NavigationTest, ASceneSurfaceSetsTheAgentSizeOfItsMesh) {
  NavMeshHit hit;
  EXPECT_TRUE(nav().samplePosition({1.3f, 0, 0}, 0.1f, &hit));  // default radius 0.5 beside the wall
  engine().registerScene({1, "wide", [](Scene& s) {
                            buildLevel(s);
                            s.createObject("Navigation").addComponent<NavMeshSurface>().settings.agentRadius = 1.5f;
                          }});
  engine().loadSceneNow(1);
  engine().runFrame();
  EXPECT_TRUE(logs().containsSubstring("Navigation: mesh of"));
  EXPECT_FALSE(nav().samplePosition({1.3f, 0, 0}, 0.1f, &hit));  // wider agents keep further off
  EXPECT_TRUE(nav().samplePosition({2.2f, 0, 0}, 0.1f, &hit));
}

TEST_F(NavigationTest, AgentWalksAroundTheWallAndStopsAtItsStoppingDistance) {
  NavMeshAgent& a = agent("Walker", {-6, 0, 0});
  a.stoppingDistance = 1.0f;
  a.speed = 4;
  ASSERT_TRUE(a.setDestination({6, 0, 0}));
  EXPECT_TRUE(a.pathPending() || a.hasPath());
  if (a.pathPending()) {
    EXPECT_EQ(a.remainingDistance(), std::numeric_limits<float>::infinity());
  }
  std::vector<NavMeshPathStatus> statuses;
  float closestToWall = 100;
  for (int i = 0; i < 60 * 10; ++i) {
    engine().runFrame();
    const vec3 p = a.transform().position();
    if (std::abs(p.x) < 1.0f) closestToWall = std::min(closestToWall, std::abs(p.z));
  }
  EXPECT_FALSE(a.pathPending());
  EXPECT_EQ(a.pathStatus(), NavMeshPathStatus::Complete);
  EXPECT_GT(closestToWall, 4.0f);  // went round the end of the wall, not through it
  const float d = glm::distance(a.transform().position(), vec3(6, 0, 0));
  EXPECT_GT(d, 0.7f);
  EXPECT_LT(d, 1.2f);
  EXPECT_LE(a.remainingDistance(), a.stoppingDistance);
  EXPECT_LT(glm::length(a.velocity()), 0.05f);
  // the agent faced where it went
  EXPECT_GT(glm::dot(a.transform().forward(), vec3(1, 0, 0)), 0.0f);
}

TEST_F(NavigationTest, StoppedAndTurningOffUpdatesAreHonoured) {
  NavMeshAgent& a = agent("Walker", {-6, 0, 6});
  a.updateRotation = false;
  ASSERT_TRUE(a.setDestination({-6, 0, -6}));
  engine().runFor(0.5);
  const vec3 moving = a.transform().position();
  EXPECT_LT(moving.z, 5.5f);
  EXPECT_EQ(a.transform().rotation(), glm::quat(1, 0, 0, 0));
  a.isStopped = true;
  engine().runFor(1.5);
  const vec3 stopped = a.transform().position();
  engine().runFor(0.5);
  EXPECT_NEAR(glm::distance(stopped, a.transform().position()), 0, 1e-3);
  EXPECT_TRUE(a.hasPath());  // kept its path
  a.isStopped = false;
  a.updatePosition = false;
  engine().runFor(0.5);
  EXPECT_NEAR(glm::distance(stopped, a.transform().position()), 0, 1e-3);  // the transform stays
  EXPECT_LT(a.nextPosition().z, stopped.z - 0.5f);                         // the agent goes on
}

TEST_F(NavigationTest, CrowdKeepsAgentsApart) {
  NavMeshAgent& a = agent("A", {-6, 0, 6});
  NavMeshAgent& b = agent("B", {6, 0, 6});
  ASSERT_TRUE(a.setDestination({6, 0, 6}));
  ASSERT_TRUE(b.setDestination({-6, 0, 6}));
  float closest = 100;
  for (int i = 0; i < 60 * 8; ++i) {
    engine().runFrame();
    closest = std::min(closest, glm::distance(a.transform().position(), b.transform().position()));
  }
  EXPECT_GT(closest, 0.8f);  // two radii of 0.5, a little squeezed at most
  EXPECT_LT(glm::distance(a.transform().position(), vec3(6, 0, 6)), 0.5f);
  EXPECT_LT(glm::distance(b.transform().position(), vec3(-6, 0, 6)), 0.5f);
}

TEST_F(NavigationTest, OffMeshCasesGiveTheirDocumentedResults) {
  // placed a little above the floor: snaps onto it
  NavMeshAgent& high = agent("High", {3, 1.5f, 3});
  engine().runFrame();
  EXPECT_TRUE(high.isOnNavMesh());
  EXPECT_NEAR(high.transform().position().y, 0, 0.15f);

  // far from any mesh: stays put, requests fail, frames go on
  NavMeshAgent& lost = agent("Lost", {0, 0, 60});
  engine().runFrame();
  EXPECT_FALSE(lost.isOnNavMesh());
  EXPECT_FALSE(lost.setDestination({3, 0, 3}));
  engine().runFrames(10);
  EXPECT_EQ(lost.transform().position(), vec3(0, 0, 60));
  EXPECT_EQ(lost.remainingDistance(), 0.0f);

  // a destination just off the floor: its nearest mesh point
  NavMeshAgent& a = agent("A", {-6, 0, -6});
  ASSERT_TRUE(a.setDestination({-6, 0, 11.5f}));
  EXPECT_LT(a.destination().z, 10.0f);
  EXPECT_GT(a.destination().z, 8.5f);
  // far off: refused, the earlier destination stays
  EXPECT_FALSE(a.setDestination({-6, 0, 40}));
  EXPECT_LT(a.destination().z, 10.0f);

  // an island out of reach: a partial path to the nearest reachable point, then a stop
  NavMeshAgent& b = agent("B", {6, 0, 0});
  ASSERT_TRUE(b.setDestination({25, 0, 0}));
  engine().runFor(6);
  EXPECT_EQ(b.pathStatus(), NavMeshPathStatus::Partial);
  EXPECT_GT(b.transform().position().x, 8.5f);  // at the floor's east edge
  EXPECT_LT(glm::length(b.velocity()), 0.05f);
  std::vector<vec3> corners;
  EXPECT_EQ(nav().calculatePath({6, 0, 0}, {25, 0, 0}, corners), NavMeshPathStatus::Partial);
  EXPECT_EQ(nav().calculatePath({-6, 0, -2}, {6, 0, -2}, corners), NavMeshPathStatus::Complete);
  EXPECT_GE(corners.size(), 3u);  // round the wall's end
  EXPECT_EQ(nav().calculatePath({0, 0, 60}, {6, 0, 0}, corners), NavMeshPathStatus::Invalid);

  // warping: onto the mesh within reach only
  EXPECT_TRUE(a.warp({5, 0, 5}));
  EXPECT_NEAR(glm::distance(a.transform().position(), vec3(5, 0, 5)), 0, 0.2f);
  EXPECT_FALSE(a.warp({5, 0, 50}));
}

TEST_F(NavigationTest, ManyRequestsAtOnceAllGetTheirPaths) {
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < 200; ++i) {
    const float x = -8.5f + static_cast<float>(i % 20) * 0.85f;
    const float z = static_cast<float>(i / 20) * 0.8f - 9.0f;
    agents.push_back(&agent(fmt::format("A{}", i), {x, 0, z}));
  }
  engine().runFrame();
  for (NavMeshAgent* a : agents) ASSERT_TRUE(a->setDestination({-a->transform().position().x, 0, 8}));
  int frames = 0;
  auto pending = [&] {
    return std::count_if(agents.begin(), agents.end(), [](NavMeshAgent* a) { return a->pathPending(); });
  };
  while (pending() > 0 && frames < 120) {
    engine().runFrame();
    ++frames;
  }
  EXPECT_EQ(pending(), 0);
  for (NavMeshAgent* a : agents) EXPECT_TRUE(a->hasPath()) << a->name();
}

// Scenes loaded again reuse the mesh data built from the same geometry; other geometry (or
// settings, above) must never get a stale mesh, going either way.
TEST_F(NavigationTest, ASceneWithOtherGeometryGetsItsOwnMeshAndTheFirstOneComesBack) {
  engine().registerScene({1, "blocked", [](Scene& s) {
                            buildLevel(s);
                            GameObject& o = s.createObject("Block");
                            o.transform().setPosition({5, 1, 5});
                            o.addComponent<BoxCollider>().size = {2, 2, 2};
                          }});
  NavMeshHit hit;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    engine().loadSceneNow(0);
    engine().runFrame();
    EXPECT_TRUE(nav().samplePosition({5, 0, 5}, 0.3f, &hit));
    engine().loadSceneNow(1);
    engine().runFrame();
    EXPECT_FALSE(nav().samplePosition({5, 0, 5}, 0.3f, &hit));  // under the block
    EXPECT_TRUE(nav().samplePosition({-5, 0, 5}, 0.3f, &hit));
  }
}

TEST_F(NavigationTest, RebuildKeepsAgentsGoingAndSameSetupSamePositions) {
  NavMeshAgent& a = agent("A", {-6, 0, -6});
  ASSERT_TRUE(a.setDestination({6, 0, -6}));
  engine().runFor(0.5);
  ASSERT_TRUE(nav().build());
  engine().runFor(6);
  EXPECT_LT(glm::distance(a.transform().position(), vec3(6, 0, -6)), 0.5f);

  auto run = [] {
    resetAllStatics();
    Engine e;
    e.registerScene({0, "level", buildLevel});
    e.loadSceneNow(0);
    e.runFrame();
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 12; ++i) {
      GameObject& o = e.createObject(fmt::format("A{}", i));
      o.transform().setPosition({-7.0f + static_cast<float>(i), 0, static_cast<float>(i % 3) - 6});
      agents.push_back(&o.addComponent<NavMeshAgent>());
      agents.back()->setDestination({7.0f - static_cast<float>(i), 0, 6});
    }
    e.runFor(3);
    std::vector<vec3> out;
    for (NavMeshAgent* ag : agents) out.push_back(ag->transform().position());
    return out;
  };
  EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace ql
