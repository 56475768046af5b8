// Physics and navigation cost, each against a reference measured in the same run:
// - the box drop: a 40 x 1 x 40 m floor with four walls and N never-sleeping 0.5 m boxes dropped
//   in a grid (N = 50, 200, 1000), 0.02 s steps, the mean time of 600 steps after 60 warm-up
//   ones, through the engine's physics world against bare Bullet at its defaults (goal: <= 1.2x);
// - one headless frame with 50 and with 200 dynamic crates and as many crowd agents, against a
//   bare Bullet world stepping the same bodies plus a bare dtCrowd update of the same agents on
//   the same mesh. Bullet there runs at its defaults (the ratio's reference) and, beside it, set
//   up as the world sets it up for those bodies ("as configured").
// - sphere casts like the ground check's and the camera's over the drop level with 50 boxes on
//   its floor, through the engine's queries against Bullet's own sweep test of the same shapes.
// Prints each ratio and how each side of the frame grows from 50 to 200.
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/navigation.h"
#include "platform/physics.h"
#include "ratio_reporter.h"

namespace {

constexpr float kStep = 0.02f;
// Bullet's own contact threshold (a global: the engine's world sets its own, so each reference
// sets it again).
constexpr float kBulletContactThreshold = 0.02f;

// ---- the box drop

constexpr int kDropWarmup = 60;
constexpr int kDropSteps = 600;
constexpr float kDropBox = 0.5f;

// Floor and walls: (centre, size).
const std::vector<std::pair<glm::vec3, glm::vec3>>& dropLevel() {
  static const std::vector<std::pair<glm::vec3, glm::vec3>> blocks{{{0, -0.5f, 0}, {40, 1, 40}},
                                                                   {{-20.5f, 2, 0}, {1, 5, 42}},
                                                                   {{20.5f, 2, 0}, {1, 5, 42}},
                                                                   {{0, 2, -20.5f}, {40, 5, 1}},
                                                                   {{0, 2, 20.5f}, {40, 5, 1}}};
  return blocks;
}
// Layers of 20 x 20 boxes 1.5 m apart, 1 m between layers, the lowest 2 m up.
glm::vec3 dropPos(int i) {
  const int layer = i / 400, cell = i % 400;
  return {-14.25f + 1.5f * static_cast<float>(cell % 20), 2.0f + static_cast<float>(layer),
          -14.25f + 1.5f * static_cast<float>(cell / 20)};
}

// The drop level's floor and walls as static box colliders of a scene.
void addDropLevel(ql::Scene& s) {
  for (const auto& [pos, size] : dropLevel()) {
    ql::GameObject& o = s.createObject("Block");
    o.transform().setPosition(pos);
    o.addComponent<ql::BoxCollider>().size = size;
  }
}

void dropOurs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ql::Engine engine(std::make_unique<ql::VirtualClock>(kStep));
  engine.registerScene({0, "drop", [n](ql::Scene& s) {
                          addDropLevel(s);
                          for (int i = 0; i < n; ++i) {
                            ql::GameObject& o = s.createObject("Box");
                            o.transform().setPosition(dropPos(i));
                            o.addComponent<ql::BoxCollider>().size = glm::vec3(kDropBox);
                            o.addComponent<ql::Rigidbody>().sleepThreshold = 0;  // never sleeps
                          }
                        }});
  engine.loadSceneNow(0);
  for (int i = 0; i < kDropWarmup; ++i) engine.runFrame();
  for (auto _ : state) engine.runFrame();
  state.SetItemsProcessed(state.iterations());
}

// ---- sphere casts: the ground check's (0.15 m, 2.5 m down) and the camera's (0.2 m, 4 m
// across) over the drop level with 50 boxes resting on its floor, through the engine's queries
// against Bullet's own sweep test of the same shapes with its closest-hit callback (which also
// counts a cast that starts touching a box, so its "hits" counter reads a little higher).

constexpr int kCastBoxes = 50;
glm::vec3 castBoxPos(int i) {
  return {-12.0f + 2.5f * static_cast<float>(i % 10), 0.25f, -6.0f + 3.0f * static_cast<float>(i / 10)};
}
// The i-th cast: (origin, direction * length, radius), alternating ground and camera casts.
struct Cast {
  glm::vec3 origin, move;
  float radius;
};
Cast castOf(int i) {
  const float x = -13.0f + 0.37f * static_cast<float>(i % 71), z = -8.0f + 0.29f * static_cast<float>(i % 53);
  if (i % 2 == 0) return {{x, 1.0f, z}, {0, -2.5f, 0}, 0.15f};
  return {{x, 0.4f, z},
          {4.0f * std::cos(0.1f * static_cast<float>(i)), 0, 4.0f * std::sin(0.1f * static_cast<float>(i))},
          0.2f};
}

void castOurs(benchmark::State& state) {
  ql::Engine engine(std::make_unique<ql::VirtualClock>(kStep));
  engine.registerScene({0, "casts", [](ql::Scene& s) {
                          addDropLevel(s);
                          for (int i = 0; i < kCastBoxes; ++i) {
                            ql::GameObject& o = s.createObject("Box");
                            o.transform().setPosition(castBoxPos(i));
                            o.addComponent<ql::BoxCollider>().size = glm::vec3(kDropBox);
                          }
                        }});
  engine.loadSceneNow(0);
  engine.runFrame();
  int i = 0, hits = 0;
  for (auto _ : state) {
    const Cast c = castOf(i++);
    ql::RaycastHit hit;
    hits += ql::physics::sphereCast(c.origin, c.radius, c.move, &hit, glm::length(c.move));
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(std::max(i, 1));
}

void castBare(benchmark::State& state) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &config);
  std::vector<std::unique_ptr<btBoxShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  auto add = [&](const glm::vec3& pos, const glm::vec3& size) {
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f));
    objects.push_back(std::make_unique<btCollisionObject>());
    objects.back()->setCollisionShape(shapes.back().get());
    objects.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(pos.x, pos.y, pos.z)));
    world.addCollisionObject(objects.back().get());
  };
  for (const auto& [pos, size] : dropLevel()) add(pos, size);
  for (int i = 0; i < kCastBoxes; ++i) add(castBoxPos(i), glm::vec3(kDropBox));
  world.updateAabbs();
  btSphereShape sphere(1.0f);
  int i = 0, hits = 0;
  for (auto _ : state) {
    const Cast c = castOf(i++);
    sphere.setUnscaledRadius(c.radius);
    const btVector3 from(c.origin.x, c.origin.y, c.origin.z), to = from + btVector3(c.move.x, c.move.y, c.move.z);
    btCollisionWorld::ClosestConvexResultCallback cb(from, to);
    world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                          btTransform(btQuaternion::getIdentity(), to), cb, 0.0f);
    hits += cb.hasHit();
    benchmark::DoNotOptimize(cb.m_hitPointWorld);
  }
  state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(std::max(i, 1));
}

BENCHMARK(castBare)->Name("BM_CastBare")->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(castOurs)->Name("BM_CastOurs")->Repetitions(3)->ReportAggregatesOnly(true);

void dropBare(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  gContactBreakingThreshold = kBulletContactThreshold;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81f, 0));
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  auto add = [&](btCollisionShape* shape, float mass, const glm::vec3& p) {
    shapes.emplace_back(shape);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    auto b = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, shape, inertia));
    b->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
    if (mass > 0) b->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(b.get());
    bodies.push_back(std::move(b));
  };
  for (const auto& [pos, size] : dropLevel()) add(new btBoxShape(btVector3(size.x, size.y, size.z) * 0.5f), 0, pos);
  for (int i = 0; i < n; ++i) add(new btBoxShape(btVector3(1, 1, 1) * (kDropBox * 0.5f)), 1, dropPos(i));
  for (int i = 0; i < kDropWarmup; ++i) world.stepSimulation(kStep, 0, kStep);
  for (auto _ : state) {
    world.stepSimulation(kStep, 0, kStep);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  for (auto& b : bodies) world.removeRigidBody(b.get());
}

BENCHMARK(dropBare)
    ->Name("BM_DropBare")
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->Iterations(kDropSteps)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(dropOurs)
    ->Name("BM_DropOurs")
    ->Arg(50)
    ->Arg(200)
    ->Arg(1000)
    ->Iterations(kDropSteps)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The level: a 60 x 60 m floor with four walls to walk around.
struct Block {
  glm::vec3 pos, size;
};
const std::vector<Block>& level() {
  static const std::vector<Block> blocks{{{0, -0.5f, 0}, {60, 1, 60}},
                                         {{-8, 1, 0}, {1, 2, 16}},
                                         {{8, 1, 0}, {1, 2, 16}},
                                         {{0, 1, -12}, {12, 2, 1}},
                                         {{0, 1, 12}, {12, 2, 1}}};
  return blocks;
}
// Crates in piles four high in the middle; agents in two rows, walking end to end.
glm::vec3 cratePos(int i) {
  return {-6.0f + static_cast<float>((i / 4) % 10) * 1.3f, 0.5f + static_cast<float>(i % 4) * 1.05f,
          -6.0f + static_cast<float>(i / 40) * 1.6f};
}
glm::vec3 agentPos(int i) {
  return {-24.0f + static_cast<float>(i % 50) * 0.95f, 0,
          i / 50 % 2 ? 20.0f + static_cast<float>(i / 100) : -20.0f - static_cast<float>(i / 100)};
}
glm::vec3 agentGoal(int i, bool back) {
  const glm::vec3 p = agentPos(i);
  return back ? p : glm::vec3(p.x, 0, -p.z);
}

// Bullet set up as the engine's physics world sets itself and a plain box body up (kept in step
// with src/platform/physics/world.cpp).
void configureLikeTheWorld(btDiscreteDynamicsWorld& world) {
  world.setForceUpdateAllAabbs(false);
  gContactBreakingThreshold = 0.2f;
}
void configureLikeTheWorld(btRigidBody& body) {
  body.setCcdMotionThreshold(0.1f);
  body.setCcdSweptSphereRadius(0.45f);
}

// ---- ours: the engine frame with its physics world and navigation
struct Patrol : ql::Behaviour {
  int index = 0;
  bool back = false;
  ql::NavMeshAgent* agent = nullptr;
  void update() override {
    if (agent->remainingDistance() < 0.5f && !agent->pathPending()) {
      back = !back;
      agent->setDestination(agentGoal(index, back));
    }
  }
};

void ours(benchmark::State& state, int n) {
  auto clock = std::make_unique<ql::VirtualClock>(kStep);
  ql::Engine engine(std::move(clock));
  engine.registerScene({0, "bench", [n](ql::Scene& s) {
                          for (const Block& b : level()) {
                            ql::GameObject& o = s.createObject("Block");
                            o.transform().setPosition(b.pos);
                            o.addComponent<ql::BoxCollider>().size = b.size;
                          }
                          for (int i = 0; i < n; ++i) {
                            ql::GameObject& o = s.createObject("Crate");
                            o.transform().setPosition(cratePos(i));
                            o.addComponent<ql::BoxCollider>();
                            o.addComponent<ql::Rigidbody>().sleepThreshold = 0;  // the whole run awake
                          }
                          for (int i = 0; i < n; ++i) {
                            ql::GameObject& o = s.createObject("Walker");
                            o.transform().setPosition(agentPos(i));
                            auto& p = o.addComponent<Patrol>();
                            p.index = i;
                            p.agent = &o.addComponent<ql::NavMeshAgent>();
                          }
                        }});
  engine.loadSceneNow(0);
  engine.runFrame();
  for (auto* p : engine.findObjectsOfType<Patrol>()) p->agent->setDestination(agentGoal(p->index, false));
  engine.runFrame();
  for (auto _ : state) engine.runFrame();
  state.SetItemsProcessed(state.iterations());
}

// ---- the reference: the same bodies in a bare Bullet world, the same agents in a bare crowd
// configured: Bullet set up as the world sets it up for these crates; otherwise at its defaults.
void raw(benchmark::State& state, int n, bool configured) {
  // the mesh is the one the engine builds for the same level
  ql::Engine engine;
  engine.registerScene({0, "mesh", [](ql::Scene& s) {
                          for (const Block& b : level()) {
                            ql::GameObject& o = s.createObject("Block");
                            o.transform().setPosition(b.pos);
                            o.addComponent<ql::BoxCollider>().size = b.size;
                          }
                        }});
  engine.loadSceneNow(0);
  auto& nav = ql::NavigationSystem::of(engine);
  auto* mesh = const_cast<dtNavMesh*>(nav.detourMesh());
  if (!mesh) {
    state.SkipWithError("no mesh");
    return;
  }
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81f, 0));
  gContactBreakingThreshold = kBulletContactThreshold;
  if (configured) configureLikeTheWorld(world);
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  for (const Block& b : level()) {
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(b.size.x, b.size.y, b.size.z) * 0.5f));
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shapes.back().get());
    o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(b.pos.x, b.pos.y, b.pos.z)));
    world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::DefaultFilter);
    objects.push_back(std::move(o));
  }
  btBoxShape crate(btVector3(0.5f, 0.5f, 0.5f));
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  for (int i = 0; i < n; ++i) {
    btVector3 inertia;
    crate.calculateLocalInertia(1, inertia);
    const glm::vec3 p = cratePos(i);
    auto b = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, &crate, inertia));
    b->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
    b->setSleepingThresholds(0, 0);
    if (configured) configureLikeTheWorld(*b);
    world.addRigidBody(b.get());
    bodies.push_back(std::move(b));
  }
  dtCrowd* crowd = dtAllocCrowd();
  crowd->init(256, 1.0f, mesh);
  const dtQueryFilter* filter = crowd->getFilter(0);
  const float ext[3] = {3, 6, 3};
  dtCrowdAgentParams params{};
  params.radius = 0.5f;
  params.height = 2;
  params.maxAcceleration = 8;
  params.maxSpeed = 3.5f;
  params.collisionQueryRange = 6;
  params.pathOptimizationRange = 15;
  params.separationWeight = 2;
  params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                       DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  const dtNavMeshQuery* query = crowd->getNavMeshQuery();
  auto target = [&](int i, bool back, int slot) {
    const glm::vec3 g = agentGoal(i, back);
    dtPolyRef ref;
    float pt[3];
    const_cast<dtNavMeshQuery*>(query)->findNearestPoly(&g.x, ext, filter, &ref, pt);
    crowd->requestMoveTarget(slot, ref, pt);
  };
  std::vector<bool> back(static_cast<std::size_t>(n), false);
  for (int i = 0; i < n; ++i) {
    const glm::vec3 p = agentPos(i);
    dtPolyRef ref;
    float pt[3];
    const_cast<dtNavMeshQuery*>(query)->findNearestPoly(&p.x, ext, filter, &ref, pt);
    const int slot = crowd->addAgent(pt, &params);
    target(i, false, slot);
  }
  for (auto _ : state) {
    world.stepSimulation(kStep, 0, kStep);
    crowd->update(kStep, nullptr);
    for (int i = 0; i < n; ++i) {  // the patrol's turn at each end
      const dtCrowdAgent* ag = crowd->getAgent(i);
      if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && dtVdist(ag->npos, ag->targetPos) < 0.5f) {
        back[static_cast<std::size_t>(i)] = !back[static_cast<std::size_t>(i)];
        target(i, back[static_cast<std::size_t>(i)], i);
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  dtFreeCrowd(crowd);
  for (auto& b : bodies) world.removeRigidBody(b.get());
  for (auto& o : objects) world.removeCollisionObject(o.get());
}

void BM_Frame50(benchmark::State& s) { ours(s, 50); }
void BM_Frame200(benchmark::State& s) { ours(s, 200); }
void BM_Raw50(benchmark::State& s) { raw(s, 50, false); }
void BM_Raw200(benchmark::State& s) { raw(s, 200, false); }
void BM_RawConfigured50(benchmark::State& s) { raw(s, 50, true); }
void BM_RawConfigured200(benchmark::State& s) { raw(s, 200, true); }
BENCHMARK(BM_Raw50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawConfigured50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawConfigured200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qlbench::runBenchmarks(argc, argv, [](const qlbench::RatioReporter& r) {
    for (const char* n : {"50", "200", "1000"}) {
      const auto ours = r.time(std::string("BM_DropOurs/") + n), bare = r.time(std::string("BM_DropBare/") + n);
      if (ours && bare)
        std::printf("box drop, %s boxes: ours %.1f us, bare Bullet (defaults) %.1f us, ratio %.2f (goal <= 1.2)\n", n,
                    *ours, *bare, *ours / *bare);
    }
    const auto castOurs = r.time("BM_CastOurs"), castBare = r.time("BM_CastBare");
    if (castOurs && castBare)
      std::printf("sphere casts over boxes: ours %.0f ns, Bullet's sweep test %.0f ns, ratio %.2f\n", *castOurs,
                  *castBare, *castOurs / *castBare);
    const auto o50 = r.time("BM_Frame50"), o200 = r.time("BM_Frame200");
    const auto r50 = r.time("BM_Raw50"), r200 = r.time("BM_Raw200");
    const auto c50 = r.time("BM_RawConfigured50"), c200 = r.time("BM_RawConfigured200");
    auto frame = [](const char* what, auto ours, auto raw, auto configured) {
      if (!ours || !raw) return;
      std::printf("%s: ours %.1f us, raw (Bullet defaults) %.1f us, ratio %.2f (goal <= 1.5)", what, *ours, *raw,
                  *ours / *raw);
      if (configured) std::printf("; raw as configured %.1f us, ratio %.2f", *configured, *ours / *configured);
      std::printf("\n");
    };
    frame("50 bodies + 50 agents", o50, r50, c50);
    frame("200 bodies + 200 agents", o200, r200, c200);
    if (o50 && o200 && r50 && r200)
      std::printf("growth 50 -> 200 (4x the objects): ours %.2fx, raw %.2fx (linear: about 4)\n", *o200 / *o50,
                  *r200 / *r50);
  });
}
