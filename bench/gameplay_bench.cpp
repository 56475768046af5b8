// The mission frame with many enemies, headless: one engine frame of the whole app in play
// (the player walking a circle, every enemy hunting it on the navigation mesh with its animator,
// health, radar marker and physics body) with 0, 10, 50 and 200 enemies, against the raw work
// of the same frame in the same run: a bare Bullet world stepping the arena's bodies with the
// enemies' kinematic capsules, a bare dtCrowd update of as many agents chasing the same moving
// point on the same mesh, and the clips a hunting enemy plays (its walk and run, blended at its
// speed) sampled onto as many rigs. Each size is timed twice: as a headless run plays (no camera
// draws, so the enemies' animators leave their rigs unposed) and with every rig posed as if all
// were in view, the same work as the raw loop. Then the built-in bot plays a mission kept at 50
// enemies.
//
// Enemies deal no damage here (gameplay.enemy_damage_scale 0), so the player survives the run.
//
// The summary prints the cost per enemy at each size (above the frame with none) and its growth
// from 10 to 200 (goal: at most 1.3x), the posed frame's ratio to the raw work at each size
// (goal: at most 2x), and the virtual seconds per wall second with 50 enemies all hunting at
// once and as the bot plays at 50 enemies (goal: 300 or more).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include "common/game_keys.h"
#include "content/app.h"
#include "content/enemies.h"
#include "content/missions.h"
#include "gameplay/enemies/my_ai_character_simple.h"
#include "houseads/consent_store.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/model.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "ratio_reporter.h"
#include "sdk/state.h"

using namespace quillon;

namespace {

namespace fs = std::filesystem;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kCircle = 8.0f;  // the player's circle, metres
constexpr float kPace = 1.5f;    // its speed, m/s

// The player walks a circle about the arena's middle, so the hunt never settles.
struct Circler : ql::Behaviour {
  float angle = 0;
  void update() override {
    angle += kPace / kCircle * static_cast<float>(ql::deltaTime());
    transform().setPosition({std::cos(angle) * kCircle, 0, std::sin(angle) * kCircle});
  }
};
glm::vec3 circlePoint(float t) {
  const float a = kPace / kCircle * t;
  return {std::cos(a) * kCircle, 0, std::sin(a) * kCircle};
}

// Spawn points on rings round the middle, clear of the player's circle.
glm::vec3 spawnPos(int i) {
  const float ring = 14.0f + static_cast<float>(i % 3) * 4.0f;
  const float a = static_cast<float>(i) * 2.399963f;  // the golden angle
  return {std::cos(a) * ring, 0, std::sin(a) * ring};
}

// The whole app headless in the mission scene, play started, the mission's own enemies gone.
class Mission {
 public:
  explicit Mission(const std::string& name, bool autoplay = false) {
    dir_ = fs::temp_directory_path() / ("quillon-gameplay-bench-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    quillon::AppOptions o;
    o.headless = true;
    o.firstScene = quillon::kGameplayScene;
    o.dataDir = dir_.string();
    o.seed = 5;
    o.sets.push_back(std::string(ConsentStore::kPresetSetting) + "=accepted");
    o.autoplay = autoplay;
    app_ = std::make_unique<quillon::App>(o);
    app_->start();
    if (autoplay) {  // the bot starts the mission itself
      ok_ = engine().runUntil([&] { return inPlay(); }, 30);
      player_ = engine().findWithTag("Player");
      quillon::setEnemyDamageScale(0.0f);
      return;
    }
    ok_ = engine().runUntil([&] { return visible("Missionpanel"); }, 10) && ql::ui::click("StartGamePlay");
    engine().runFrames(2);
    for (ql::GameObject* e : engine().findGameObjectsWithTag("Enemy")) engine().destroyImmediate(*e);
    player_ = engine().findWithTag("Player");
    if (!player_) ok_ = false;
    // The hunt goes on for the whole run: blows land (animations, timers) but hurt nobody, so
    // the player never dies and no panel freezes the game.
    quillon::setEnemyDamageScale(0.0f);
  }
  ~Mission() {
    app_.reset();
    ql::prefs().close();
    quillon::sdk::resetAll();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  ql::Engine& engine() { return app_->engine(); }
  bool ok() const { return ok_; }
  ql::GameObject& player() { return *player_; }
  // A mission under way: the player in the scene and the game clock running (no panel).
  bool inPlay() {
    return engine().activeSceneIndex() == quillon::kGameplayScene && engine().timeScale() > 0 &&
           engine().findWithTag("Player") != nullptr;
  }
  int liveEnemies() {
    int n = 0;
    for (ql::GameObject* e : engine().findGameObjectsWithTag("Enemy")) n += quillon::isLiveEnemy(*e);
    return n;
  }
  // Brings the live enemies up to n: brutes and (one in three) throwers at the spawn rings,
  // at a point at least 12 m from the player.
  void topUp(int n) {
    const quillon::EnemyKind* brute = quillon::enemyKindNamed("Brute");
    const quillon::EnemyKind* thrower = quillon::enemyKindNamed("Thrower");
    ql::GameObject* player = engine().findWithTag("Player");
    if (!brute || !thrower || !player) return;
    const glm::vec3 at = player->transform().position();
    for (int live = liveEnemies(); live < n; ++live) {
      glm::vec3 p = spawnPos(spawned_);
      for (int tries = 0; tries < 8 && glm::distance(p, at) < 12.0f; ++tries) p = spawnPos(++spawned_);
      const quillon::EnemyKind& kind = spawned_ % 3 == 2 ? *thrower : *brute;
      ++spawned_;
      engine().instantiate(quillon::enemyTemplate(kind, 2), p, glm::quat(1, 0, 0, 0));
    }
  }
  bool visible(const char* name) {
    const ql::GameObject* o = engine().findIncludingInactive(name);
    return o && ql::ui::isVisible(*o);
  }
  void spawn(int n) {
    const quillon::EnemyKind* brute = quillon::enemyKindNamed("Brute");
    if (!brute) {
      ok_ = false;
      return;
    }
    const ql::Template t = quillon::enemyTemplate(*brute, 2);
    // Every one on the hunt from the start (as if shot), as the raw crowd's agents all chase.
    for (int i = 0; i < n; ++i) engine().instantiate(t, spawnPos(i), glm::quat(1, 0, 0, 0)).sendMessage("StartFollow");
  }

 private:
  fs::path dir_;
  std::unique_ptr<quillon::App> app_;
  ql::GameObject* player_ = nullptr;
  bool ok_ = false;
  int spawned_ = 0;
};

// ---- ours
// posed: every enemy's animator poses its rig each frame and the frames count as drawn, as if
// all were in view (headless, unseen enemies' animators otherwise skip their bones and health
// bars do not turn to a viewer).
void frame(benchmark::State& state, int n, bool posed = false) {
  Mission m("frame" + std::to_string(n));
  if (!m.ok()) {
    state.SkipWithError("no mission to play");
    return;
  }
  m.player().addComponent<Circler>();
  m.spawn(n);
  if (posed)
    for (ql::GameObject* e : m.engine().findGameObjectsWithTag("Enemy"))
      if (auto* a = e->getComponentInChildren<ql::Animator>()) a->cullingMode = ql::AnimatorCullingMode::AlwaysAnimate;
  // Everyone under way: the hunt has started and paths are found.
  m.engine().runFor(3.0);
  for (auto _ : state) {
    if (posed) ql::beginDrawnFrame();  // as a window does: what faces the viewer turns too
    m.engine().runFrame();
  }
  int hunting = 0;
  for (ql::GameObject* e : m.engine().findGameObjectsWithTag("Enemy")) hunting += quillon::isLiveEnemy(*e);
  state.counters["enemies"] = hunting;
  state.counters["time_scale"] = m.engine().timeScale();
  int chasing = 0;
  for (MyAICharacterSimple* ai : m.engine().findObjectsOfType<MyAICharacterSimple>()) chasing += ai->seen;
  state.counters["chasing"] = chasing;
}
void BM_MissionFrame0(benchmark::State& s) { frame(s, 0); }
void BM_MissionFrame10(benchmark::State& s) { frame(s, 10); }
void BM_MissionFrame50(benchmark::State& s) { frame(s, 50); }
void BM_MissionFrame200(benchmark::State& s) { frame(s, 200); }
void BM_MissionFrame10Posed(benchmark::State& s) { frame(s, 10, true); }
void BM_MissionFrame50Posed(benchmark::State& s) { frame(s, 50, true); }
void BM_MissionFrame200Posed(benchmark::State& s) { frame(s, 200, true); }

// ---- the bot playing a mission kept at 50 enemies
// The built-in bot fights as it does in a headless run; an enemy killed is replaced by a fresh
// one at the spawn rings, away from the player. Enemies deal no damage, so the bot is never
// stopped by a failure panel; a mission it completes goes on to the next one. Only frames of a
// mission in play are timed (panels between missions are not): one iteration is half a second
// of game time, so the virtual seconds per wall second is 0.5 s over its time.
constexpr int kHordeFrames = 30;
void BM_BotHorde50(benchmark::State& state) {
  Mission m("horde", true);
  if (!m.ok()) {
    state.SkipWithError("the bot did not start a mission");
    return;
  }
  m.topUp(50);
  m.engine().runFor(2.0);
  int kills = 0, outOfPlay = 0;
  for (auto _ : state) {
    m.engine().runFrames(kHordeFrames);
    state.PauseTiming();
    const int live = m.liveEnemies();
    kills += std::max(0, 50 - live);
    // the next mission (its scene built and the bot's clicks) outside the timing
    while (!m.inPlay() && outOfPlay < 1000) {
      ++outOfPlay;
      m.engine().runFrames(kHordeFrames);
    }
    m.topUp(50);
    state.ResumeTiming();
  }
  state.counters["kills"] = kills;
  state.counters["virtual_s_per_wall_s"] =
      benchmark::Counter(kHordeFrames * kFrame, benchmark::Counter::kIsIterationInvariantRate);
}

// ---- the raw work of the same frame
void raw(benchmark::State& state, int n) {
  Mission m("raw" + std::to_string(n));
  if (!m.ok()) {
    state.SkipWithError("no mission to play");
    return;
  }
  auto& nav = ql::NavigationSystem::of(m.engine());
  auto* mesh = const_cast<dtNavMesh*>(nav.detourMesh());
  if (!mesh) {
    state.SkipWithError("no mesh");
    return;
  }
  // Bullet: the arena's boxes as they are (static, or dynamic crates), the enemies' capsules as
  // kinematic bodies moved each frame.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81f, 0));
  world.getSolverInfo().m_numIterations = 20;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> statics;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  auto toBt = [](glm::vec3 v) { return btVector3(v.x, v.y, v.z); };
  for (ql::BoxCollider* b : m.engine().findObjectsOfType<ql::BoxCollider>()) {
    const ql::Transform& t = b->transform();
    const glm::vec3 half = b->size * t.lossyScale() * 0.5f;
    const glm::quat q = t.rotation();
    const btTransform pose(btQuaternion(q.x, q.y, q.z, q.w), toBt(t.transformPoint(b->center)));
    shapes.push_back(std::make_unique<btBoxShape>(toBt(glm::abs(half))));
    const ql::Rigidbody* rb = b->gameObject().getComponent<ql::Rigidbody>();
    if (rb && !rb->isKinematic) {
      btVector3 inertia;
      shapes.back()->calculateLocalInertia(rb->mass, inertia);
      motions.push_back(std::make_unique<btDefaultMotionState>(pose));
      bodies.push_back(std::make_unique<btRigidBody>(
          btRigidBody::btRigidBodyConstructionInfo(rb->mass, motions.back().get(), shapes.back().get(), inertia)));
      world.addRigidBody(bodies.back().get());
    } else {
      auto o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(shapes.back().get());
      o->setWorldTransform(pose);
      world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::DefaultFilter);
      statics.push_back(std::move(o));
    }
  }
  btCapsuleShape capsule(0.35f, 1.1f);
  std::vector<btRigidBody*> enemyBodies;
  for (int i = 0; i < n; ++i) {
    motions.push_back(
        std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), toBt(spawnPos(i)))));
    bodies.push_back(
        std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, motions.back().get(), &capsule)));
    btRigidBody* b = bodies.back().get();
    b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    b->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(b);
    enemyBodies.push_back(b);
  }
  // The crowd: as many agents, with the enemies' settings, chasing the player's point.
  dtCrowd* crowd = dtAllocCrowd();
  crowd->init(std::max(n, 1), 0.4f, mesh);
  const dtQueryFilter* filter = crowd->getFilter(0);
  const float ext[3] = {3, 6, 3};
  dtCrowdAgentParams params{};
  params.radius = 0.4f;
  params.height = 1.8f;
  params.maxAcceleration = 10;
  params.maxSpeed = quillon::enemyKindNamed("Brute")->level(2).speed;
  params.collisionQueryRange = 0.4f * 12;
  params.pathOptimizationRange = 0.4f * 30;
  params.separationWeight = 2;
  params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                       DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  auto* query = const_cast<dtNavMeshQuery*>(crowd->getNavMeshQuery());
  for (int i = 0; i < n; ++i) {
    const glm::vec3 p = spawnPos(i);
    dtPolyRef ref = 0;
    float pt[3];
    query->findNearestPoly(&p.x, ext, filter, &ref, pt);
    crowd->addAgent(pt, &params);
  }
  std::vector<glm::vec3> lastGoal(static_cast<std::size_t>(n), glm::vec3(1e9f));
  // The clips: what a hunting enemy's animator plays, its ground blend between the walk and the
  // run at the agent's top speed (the blend's thresholds: walk at 1.1, run at 3.6), sampled onto
  // as many rigs of the enemy model and mixed as the animator mixes them.
  std::string error;
  const ql::ModelPtr model = ql::sharedModel("enemy", &error);
  const ql::ClipPtr walk = model ? model->clip("EnemyWalk") : nullptr;
  const ql::ClipPtr run = model ? model->clip("Run_F") : nullptr;
  if (!walk || !run) {
    state.SkipWithError(("no walk or run clip: " + error).c_str());
    dtFreeCrowd(crowd);
    return;
  }
  const float runWeight = std::clamp((params.maxSpeed - 1.1f) / (3.6f - 1.1f), 0.0f, 1.0f);
  std::vector<const ql::ClipChannel*> runChannel;  // the run's channel for each of the walk's
  for (const ql::ClipChannel& ch : walk->channels) {
    const ql::ClipChannel* same = nullptr;
    for (const ql::ClipChannel& r : run->channels)
      if (r.bone == ch.bone && r.path == ch.path) same = &r;
    runChannel.push_back(same);
  }
  std::vector<std::vector<ql::Transform*>> bones(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    ql::GameObject& holder = m.engine().createObject("Rig");
    ql::GameObject& rig = ql::instantiateModel(*model, holder);
    for (const ql::ClipChannel& ch : walk->channels) {
      std::vector<ql::Transform*> stack{&rig.transform()};
      ql::Transform* found = nullptr;
      while (!stack.empty() && !found) {
        ql::Transform* t = stack.back();
        stack.pop_back();
        if (t->gameObject().name() == ch.bone) found = t;
        for (ql::Transform* c : t->children()) stack.push_back(c);
      }
      bones[static_cast<std::size_t>(i)].push_back(found);
    }
  }

  float t = 3.0f;
  for (auto _ : state) {
    t += kFrame;
    world.stepSimulation(kFrame, 5, 0.02f);
    const glm::vec3 goal = circlePoint(t);
    for (int i = 0; i < n; ++i) {
      if (glm::distance(goal, lastGoal[static_cast<std::size_t>(i)]) > 0.25f) {
        dtPolyRef ref = 0;
        float pt[3];
        query->findNearestPoly(&goal.x, ext, filter, &ref, pt);
        crowd->requestMoveTarget(i, ref, pt);
        lastGoal[static_cast<std::size_t>(i)] = goal;
      }
    }
    crowd->update(kFrame, nullptr);
    for (int i = 0; i < n; ++i) {
      const float* p = crowd->getAgent(i)->npos;
      enemyBodies[static_cast<std::size_t>(i)]->getMotionState()->setWorldTransform(
          btTransform(btQuaternion::getIdentity(), btVector3(p[0], p[1] + 0.9f, p[2])));
      const float cycle = std::fmod(t + kFrame * static_cast<float>(i), 1.0f);  // the blend's normalised time
      const auto& rigBones = bones[static_cast<std::size_t>(i)];
      for (std::size_t c = 0; c < walk->channels.size(); ++c) {
        ql::Transform* bone = rigBones[c];
        if (!bone) continue;
        const ql::ClipChannel& ch = walk->channels[c];
        glm::vec4 v = ch.sample(cycle * walk->duration);
        if (const ql::ClipChannel* r = runChannel[c]) {
          glm::vec4 w = r->sample(cycle * run->duration);
          if (ch.path == ql::ClipChannel::Path::Rotation && glm::dot(v, w) < 0) w = -w;
          v = v * (1.0f - runWeight) + w * runWeight;
        }
        if (ch.path == ql::ClipChannel::Path::Rotation) {
          bone->localRotation = glm::normalize(glm::quat(v.w, v.x, v.y, v.z));
        } else if (ch.path == ql::ClipChannel::Path::Translation) {
          bone->localPosition = glm::vec3(v);
        }
      }
    }
    benchmark::ClobberMemory();
  }
  dtFreeCrowd(crowd);
  for (auto& b : bodies) world.removeRigidBody(b.get());
  for (auto& o : statics) world.removeCollisionObject(o.get());
}
void BM_Raw10(benchmark::State& s) { raw(s, 10); }
void BM_Raw50(benchmark::State& s) { raw(s, 50); }
void BM_Raw200(benchmark::State& s) { raw(s, 200); }

BENCHMARK(BM_MissionFrame0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissionFrame10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissionFrame10Posed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissionFrame50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissionFrame50Posed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissionFrame200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissionFrame200Posed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BotHorde50)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  const quillon::sdk::StateOwner sdkState;  // this run's ad and configuration state
  return qlbench::runBenchmarks(argc, argv, [](const qlbench::RatioReporter& r) {
    const auto base = r.time("BM_MissionFrame0");
    double perTen = 0;
    for (int n : {10, 50, 200}) {
      const std::string size = std::to_string(n);
      const auto f = r.time("BM_MissionFrame" + size);
      const auto posed = r.time("BM_MissionFrame" + size + "Posed");
      const auto w = r.time("BM_Raw" + size);
      if (f && base) {
        const double per = (*f - *base) / n;
        if (n == 10) perTen = per;
        std::printf("%3d enemies: %.1f us per enemy above the frame without any", n, per);
        if (n == 200 && perTen > 0) std::printf(" (%.2fx the cost per enemy at 10; goal <= 1.3x)", per / perTen);
        std::printf("\n");
      }
      // the same work on both sides: the rigs posed every frame, as the raw loop samples them
      if (posed && w)
        std::printf(
            "%3d enemies: the mission frame posing every rig is %.2fx the raw Bullet step + dtCrowd update + clip "
            "sampling (goal <= 2x)\n",
            n, *posed / *w);
      if (f && posed)
        std::printf("%3d enemies: the headless frame (unseen rigs unposed) is %.2fx the frame posing every rig\n", n,
                    *f / *posed);
    }
    if (const auto f50 = r.time("BM_MissionFrame50"))
      std::printf("virtual seconds per wall second with 50 enemies all hunting at once: %.0f\n", (kFrame * 1e6) / *f50);
    if (const auto bot = r.time("BM_BotHorde50"))
      std::printf("virtual seconds per wall second played by the bot at 50 enemies: %.0f (goal >= 300)\n",
                  (kHordeFrames * kFrame * 1e6) / *bot);
  });
}
