// Frame cost in a 1280x720 window (run under xvfb-run with Mesa's software renderer,
// LP_NUM_THREADS=2):
// - a stress scene: 200 boxes, 50 characters of 15 capsule/sphere/box parts with moving limbs,
//   20 skinned characters (two shared models) walking with their animators, and a full HUD; counters split the frame into game update, drawing and the swap and count
//   the triangles of the camera and shadow passes (levels of detail cut both); the reference is
//   the same window with only a camera; the scene's effects (smoke columns, fires and spark
//   fountains of ~2200 particles in all, bullet holes on the crates) are measured against the
//   same scene without them;
// - many identical meshes: 2000 boxes drawn instanced (one draw call per mesh) against the same
//   boxes with one draw call per object.
// Each pair is measured in the same run and the ratio printed at the end; with
// --benchmark_repetitions=N the printed figures are the medians of the N repetitions.
// --stress_screenshot=FILE also writes the stress scene after its warm-up (the same picture every run)
// as PNG, to check it; --full_detail draws every mesh at its finest level and
// --full_resolution_effects every particle at full resolution, for comparison;
// --pass_times times each pass of every frame on its own (waiting for the rasterizer around each,
// so the frames are slower: figures for finding the cost, not for the goal) and prints them.
// --benchmark_filter=Stress runs the stress scene alone.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/effects.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/model.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "platform/ui.h"

namespace {

using namespace ql;

// Swings a limb like a walk cycle.
class Swing : public Behaviour {
 public:
  float phase = 0;
  void update() override {
    const float t = static_cast<float>(gameTime().time) * 6.0f + phase;
    transform().setLocalEulerAngles({std::sin(t) * 35.0f, 0, 0});
  }
};

// Walks a character in a circle.
class Walker : public Behaviour {
 public:
  float radius = 5, speed = 0.5f, offset = 0;
  void update() override {
    const float a = static_cast<float>(gameTime().time) * speed + offset;
    transform().setPosition({std::cos(a) * radius, 0, std::sin(a) * radius});
    transform().setEulerAngles({0, -a * 57.2958f, 0});
  }
};

// The main camera at a point looking at the origin, and the sun.
void addCameraAndSun(Scene& scene, glm::vec3 cameraPosition) {
  GameObject& cam = scene.createObject("Main Camera");
  cam.setTag("MainCamera");
  cam.transform().setPosition(cameraPosition);
  cam.transform().lookAt({0, 0, 0});
  cam.addComponent<Camera>();
  GameObject& sun = scene.createObject("Sun");
  sun.transform().setEulerAngles({50, 30, 0});
  sun.addComponent<Light>();
}

// Looping emitters and bullet holes: some thousand particles alive at any time.
void addStressEffects(Scene& scene) {
  auto emitter = [&scene](const char* name, glm::vec3 at, ParticleSettings s) {
    GameObject& o = scene.createObject(name);
    o.transform().setPosition(at);
    o.transform().setRotation(lookRotation({0, 1, 0}, {0, 0, 1}));
    s.looping = true;
    o.addComponent<ParticleSystem>().settings = std::move(s);
  };
  ParticleSettings smoke;
  smoke.rate = 100;
  smoke.lifetime = {2.0f, 3.0f};
  smoke.speed = {0.6f, 1.4f};
  smoke.size = {0.4f, 0.8f};
  smoke.rotation = {0, 360};
  smoke.angularVelocity = {-30, 30};
  smoke.color = Color(0.35f, 0.34f, 0.33f);
  smoke.colorOverLife.keys = {{0, Color(1, 1, 1, 0)}, {0.1f, Color(1, 1, 1, 0.6f)}, {1, Color(1, 1, 1, 0)}};
  smoke.sizeOverLife.keys = {{0, 0.5f}, {1, 2.0f}};
  smoke.angle = 15;
  smoke.radius = 0.3f;
  smoke.look = ParticleLook::Smoke;
  ParticleSettings fire = smoke;
  fire.rate = 80;
  fire.lifetime = {0.4f, 0.8f};
  fire.speed = {1.0f, 2.0f};
  fire.size = {0.4f, 0.8f};
  fire.color = Color(1.0f, 0.6f, 0.25f);
  fire.colorOverLife.keys = {{0, Color(1, 1, 1, 1)}, {1, Color(0.6f, 0.2f, 0.1f, 0)}};
  fire.sizeOverLife.keys = {{0, 1.0f}, {1, 0.3f}};
  fire.additive = true;
  ParticleSettings sparks;
  sparks.rate = 500;
  sparks.lifetime = {0.6f, 1.2f};
  sparks.speed = {4, 7};
  sparks.size = {0.03f, 0.06f};
  sparks.color = Color(1.0f, 0.85f, 0.5f);
  sparks.colorOverLife.keys = {{0, Color(1, 1, 1, 1)}, {1, Color(1, 0.4f, 0.1f, 0)}};
  sparks.gravity = 1;
  sparks.stretch = 0.03f;
  sparks.angle = 20;
  sparks.additive = true;
  sparks.look = ParticleLook::Spark;
  for (int i = 0; i < 4; ++i) {
    const glm::vec3 at(-9.0f + 6.0f * static_cast<float>(i), 0.2f, 2.0f);
    emitter("Smoke", at, smoke);
    emitter("Fire", at, fire);
  }
  emitter("Sparks", {-4, 0, -2}, sparks);
  emitter("Sparks", {4, 0, -2}, sparks);
  DecalPool& holes = scene.createObject("Bullet Hole Repository").addComponent<DecalPool>();
  holes.capacity = 50;
  for (int i = 0; i < 50; ++i)  // on the crates' faces towards the camera
    holes.place({static_cast<float>(i % 20) * 2.5f - 24 + 0.2f * static_cast<float>(i % 3),
                 0.5f + 0.15f * static_cast<float>(i % 4), 4.0f - 0.5f},
                {0, 0, -1});
}

bool& stressEffects() {
  static bool on = true;
  return on;
}

void buildStress(Engine& engine) {
  Scene& scene = *engine.activeScene();
  addCameraAndSun(scene, {0, 9, -22});
  auto& ground = scene.createObject("Ground").addComponent<MeshRenderer>();
  ground.mesh = Mesh::plane(80, 80);
  ground.material.color = Color(0.35f, 0.5f, 0.3f);
  ground.castShadows = false;  // flat ground shades nothing; it only receives

  const MeshPtr box = Mesh::box();
  for (int i = 0; i < 200; ++i) {
    GameObject& o = scene.createObject("Crate" + std::to_string(i));
    o.transform().setPosition({static_cast<float>(i % 20) * 2.5f - 24, 0.5f + static_cast<float>(i / 100),
                               static_cast<float>((i / 20) % 5) * 2.5f + 4});
    auto& r = o.addComponent<MeshRenderer>();
    r.mesh = box;
    r.material.color = Color(0.6f + 0.002f * static_cast<float>(i), 0.45f, 0.3f);
  }

  const MeshPtr limb = Mesh::capsule(0.1f, 0.6f, 10);
  const MeshPtr torso = Mesh::capsule(0.25f, 0.9f, 12);
  const MeshPtr head = Mesh::sphere(0.15f, 10);
  const MeshPtr hand = Mesh::box({0.08f, 0.12f, 0.08f});
  for (int c = 0; c < 50; ++c) {
    GameObject& root = scene.createObject("Enemy" + std::to_string(c));
    auto& w = root.addComponent<Walker>();
    w.radius = 3.0f + static_cast<float>(c % 5) * 2.0f;
    w.offset = static_cast<float>(c) * 0.7f;
    auto part = [&](GameObject& parent, const char* name, const MeshPtr& mesh, glm::vec3 pos,
                    bool swing) -> GameObject& {
      GameObject& p = parent.createChild(name);
      p.transform().localPosition = pos;
      auto& r = p.addComponent<MeshRenderer>();
      r.mesh = mesh;
      r.material.color = Color(0.2f, 0.3f, 0.7f);
      if (swing) p.addComponent<Swing>().phase = static_cast<float>(c);
      return p;
    };
    GameObject& body = part(root, "Torso", torso, {0, 1.2f, 0}, false);
    part(body, "Head", head, {0, 0.6f, 0}, false);
    part(body, "Neck", limb, {0, 0.45f, 0}, false);
    for (float side : {-1.0f, 1.0f}) {
      GameObject& upperArm = part(body, "UpperArm", limb, {0.35f * side, 0.2f, 0}, true);
      GameObject& lowerArm = part(upperArm, "LowerArm", limb, {0, -0.45f, 0}, true);
      part(lowerArm, "Hand", hand, {0, -0.35f, 0}, false);
      GameObject& thigh = part(body, "Thigh", limb, {0.15f * side, -0.75f, 0}, true);
      GameObject& shin = part(thigh, "Shin", limb, {0, -0.5f, 0}, true);
      part(shin, "Foot", hand, {0, -0.35f, 0.05f}, false);
    }
    part(body, "Hips", limb, {0, -0.45f, 0}, false);  // 15 parts
  }

  // Skinned characters: the player's and the enemy's model shared ten times each, walking in
  // circles with their animators' locomotion blend.
  std::string error;
  const ModelPtr models[2] = {sharedModel("mannequin", &error), sharedModel("enemy", &error)};
  const ControllerPtr controller = loadAnimatorController(animatorsFolder() + "/player.json", &error);
  if (!models[0] || !models[1] || !controller) std::fprintf(stderr, "render_bench: %s\n", error.c_str());
  for (int c = 0; c < 20 && models[0] && models[1] && controller; ++c) {
    GameObject& root = scene.createObject("Animated" + std::to_string(c));
    auto& w = root.addComponent<Walker>();
    w.radius = 4.0f + static_cast<float>(c % 4) * 2.0f;
    w.speed = 0.25f;
    w.offset = static_cast<float>(c) * 1.3f;
    const Model& model = *models[c % 2];
    instantiateModel(model, root);
    auto& animator = root.transform().child(0)->gameObject().addComponent<Animator>();
    animator.setClips(model.clips);
    animator.setController(controller);
    animator.setFloat("Move", 1);
    animator.setFloat("AxisY", 1);
  }

  // The HUD: joystick, look pad, six buttons, health and ammo bars, radar, texts.
  GameObject& hud = ui::createCanvas(scene, "HUD");
  ui::createJoystick(hud, "Joystick", {0, 0}, {180, 180});
  ui::createLookPad(hud, "Look", {0.5f, 0}, {1, 1});
  const char* buttons[] = {"Shoot", "Aim", "Jump", "Crouch", "Reload", "Switch"};
  for (int i = 0; i < 6; ++i)
    ui::createTouchButton(hud, buttons[i], buttons[i], buttons[i], {1, 0},
                          {-120.0f - static_cast<float>(i % 3) * 130, 120.0f + static_cast<float>(i / 3) * 130});
  GameObject& health = ui::createImage(hud, "Health", {0, 1}, {220, -40}, {400, 24}, Color::red());
  health.getComponent<UiImage>()->type = ImageType::Filled;
  health.getComponent<UiImage>()->fillAmount = 0.7f;
  GameObject& radar = ui::createImage(hud, "Radar", {1, 1}, {-110, -110}, {180, 180}, Color(0, 0, 0, 0.5f));
  for (int i = 0; i < 12; ++i)
    ui::createImage(radar, "Marker", {0.5f, 0.5f},
                    {std::cos(static_cast<float>(i)) * 60, std::sin(static_cast<float>(i)) * 60}, {8, 8},
                    Color::yellow());
  ui::createText(hud, "Objective", "Eliminate all hostiles in the area", 28, {0.5f, 1}, {0, -40}, {900, 40});
  ui::createText(hud, "Ammo", "30 / 120", 32, {1, 0}, {-120, 380}, {200, 40});
  ui::createButton(hud, "Pause", "II", {0, 1}, {60, -100}, {70, 70});
  if (stressEffects()) addStressEffects(scene);
}

// A grid of small identical boxes, all in view (one mesh, one material texture).
void buildBoxGrid(Engine& engine, int count) {
  Scene& scene = *engine.activeScene();
  addCameraAndSun(scene, {0, 30, -30});
  // No shadow pass: its wait for the rasterizer would hide the cost of submitting draw calls.
  Light::main()->shadows = false;
  const MeshPtr box = Mesh::box({0.4f, 0.4f, 0.4f});
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  for (int i = 0; i < count; ++i) {
    GameObject& o = scene.createObject("Box");
    o.transform().setPosition(
        {static_cast<float>(i % side - side / 2) * 0.8f, 0.2f, static_cast<float>(i / side - side / 2) * 0.8f});
    auto& r = o.addComponent<MeshRenderer>();
    r.mesh = box;
    r.material.color = Color(0.3f + 0.3f * static_cast<float>(i % 7) / 7.0f, 0.5f, 0.7f);
  }
}

constexpr int kGridBoxes = 2000;

std::string& stressScreenshot() {
  static std::string path;
  return path;
}
bool& fullDetail() {
  static bool on = false;
  return on;
}
bool& fullResolutionEffects() {
  static bool on = false;
  return on;
}
bool& passTimes() {
  static bool on = false;
  return on;
}

// CPU seconds of the whole process so far (the rasterizer's threads too).
double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// What a benchmark measured, as the median over its repetitions (--benchmark_repetitions=N), for
// the figures and ratios printed after the run. Each figure is its own median: the frame time
// of one repetition may be the middle one while its draw time is not.
struct Measured {
  double frameMs = 0, updateMs = 0, drawMs = 0, presentMs = 0, cpuMs = 0;
  double meshesMs = 0, skinnedMs = 0, skyMs = 0, effectsMs = 0, shadowMs = 0, uiMs = 0,
         postMs = 0;  // with --pass_times
  double fps = 0;     // the median of the repetitions' 1000 / frame ms
  double drawCalls = 0, instances = 0, triangles = 0, shadowTriangles = 0;
  int repetitions = 0;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// The figures of one benchmark, each counter read through m (0 for one not reported); the
// frame rate and the repetitions are the caller's.
template <typename Counter>
Measured measured(const Counter& m) {
  Measured x;
  x.frameMs = m("frame_ms");
  x.updateMs = m("update_ms");
  x.drawMs = m("draw_ms");
  x.presentMs = m("present_ms");
  x.cpuMs = m("cpu_ms");
  x.meshesMs = m("meshes_pass_ms");
  x.skinnedMs = m("skinned_pass_ms");
  x.skyMs = m("sky_pass_ms");
  x.effectsMs = m("effects_pass_ms");
  x.shadowMs = m("shadow_pass_ms");
  x.uiMs = m("ui_pass_ms");
  x.postMs = m("post_pass_ms");
  x.drawCalls = m("draw_calls");
  x.instances = m("instances");
  x.triangles = m("triangles");
  x.shadowTriangles = m("shadow_triangles");
  return x;
}

// Keeps the counters of every timed repetition (the reported runs; the runs that only find the
// iteration count are never reported), keyed by the benchmark's short name. With
// --benchmark_report_aggregates_only only the aggregates come: the median's counters stand in
// for the repetitions then (each counter is its own median there too).
class RepetitionReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string name = shortName(r.run_name.function_name);
      if (r.run_type == Run::RT_Iteration) {
        auto& figures = runs_[name];
        for (const auto& [counter, value] : r.counters) figures[counter].push_back(value.value);
      } else if (r.aggregate_name == "median") {
        auto& m = medianRuns_[name];
        for (const auto& [counter, value] : r.counters) m[counter] = value.value;
        repetitionsOf_[name] = static_cast<int>(r.repetitions);
      }
    }
  }
  std::map<std::string, Measured> medians() const {
    std::map<std::string, Measured> out;
    for (const auto& [name, counters] : medianRuns_) {
      if (runs_.count(name)) continue;  // the repetitions themselves came too
      auto m = [&counters = counters](const char* counter) {
        const auto it = counters.find(counter);
        return it == counters.end() ? 0.0 : it->second;
      };
      Measured& x = out[name];
      x = measured(m);
      x.repetitions = repetitionsOf_.at(name);
      // With an odd count the median frame's rate is the median rate; with an even one, close.
      x.fps = x.frameMs > 0 ? 1000.0 / x.frameMs : 0.0;
    }
    for (const auto& [name, figures] : runs_) {
      auto m = [&figures = figures](const char* counter) {
        const auto it = figures.find(counter);
        return it == figures.end() ? 0.0 : median(it->second);
      };
      Measured& x = out[name];
      x = measured(m);
      if (const auto frames = figures.find("frame_ms"); frames != figures.end()) {
        std::vector<double> fps;
        for (double ms : frames->second)
          if (ms > 0) fps.push_back(1000.0 / ms);
        x.fps = median(fps);
        x.repetitions = static_cast<int>(frames->second.size());
      }
    }
    return out;
  }

 private:
  static std::string shortName(const std::string& function) {
    if (function == "BM_EmptyWindowReference") return "empty";
    if (function == "BM_StressScene") return "stress";
    if (function == "BM_StressSceneWithoutEffects") return "stress_no_effects";
    if (function == "BM_StressSceneLow") return "stress_low";
    if (function == "BM_StressSceneMedium") return "stress_medium";
    if (function == "BM_StressSceneHigh") return "stress_high";
    if (function == "BM_IdenticalBoxesInstanced") return "instanced";
    if (function == "BM_IdenticalBoxesDrawCallPerObject") return "per_object";
    return function;
  }
  std::map<std::string, std::map<std::string, std::vector<double>>> runs_;
  std::map<std::string, std::map<std::string, double>> medianRuns_;
  std::map<std::string, int> repetitionsOf_;
};

// Opens the window, fills it with build(), then times frames.
void runScene(benchmark::State& state, const char* name, const std::function<void(Engine&)>& build,
              bool instancing = true) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY: run under xvfb-run -a -s \"-noreset -screen 0 1280x720x24\"");
    return;
  }
  resetAllStatics();
  Engine engine(std::make_unique<VirtualClock>(1.0 / 60.0));
  engine.registerScene({0, "bench", [](Scene&) {}});
  engine.loadSceneNow(0);
  Frontend frontend(engine);
  WindowOptions options;
  options.vsync = false;
  options.resizable = false;
  std::string error;
  if (!frontend.openWindow(options, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  frontend.window()->setInstancing(instancing);
  frontend.window()->setLevelsOfDetail(!fullDetail());
  frontend.window()->setPassTimings(passTimes());
  frontend.window()->setHalfResolutionEffects(!fullResolutionEffects());
  build(engine);
  engine.runFrames(std::string(name).rfind("stress", 0) == 0 ? 200 : 5);  // uploads, warm caches; effects fill up
  const std::string shotName = std::string(name);
  if ((shotName == "stress" || shotName.rfind("stress_", 0) == 0) && shotName != "stress_no_effects" &&
      !stressScreenshot().empty()) {
    // FILE for the default preset, FILE-low.png and so on for each preset.
    std::string path = stressScreenshot();
    if (shotName != "stress") {
      const std::size_t dot = path.rfind('.');
      const std::string suffix = "-" + shotName.substr(7);
      path = dot == std::string::npos ? path + suffix : path.substr(0, dot) + suffix + path.substr(dot);
    }
    std::string shotError;
    if (!frontend.window()->screenshot(path, &shotError)) std::fprintf(stderr, "screenshot: %s\n", shotError.c_str());
  }
  double update = 0, draw = 0, present = 0;
  FrameStats::PassTimes passes;
  int drawCalls = 0, instances = 0, triangles = 0, shadowTriangles = 0;
  const double cpu0 = processCpuSeconds();
  for (auto _ : state) {
    engine.runFrame();
    const FrameStats& s = frontend.window()->frameStats();
    update += s.updateSeconds;
    draw += s.drawSeconds;
    present += s.presentSeconds;
    passes.meshes += s.passes.meshes;
    passes.skinned += s.passes.skinned;
    passes.sky += s.passes.sky;
    passes.effects += s.passes.effects;
    passes.shadow += s.passes.shadow;
    passes.ui += s.passes.ui;
    passes.post += s.passes.post;
    drawCalls = s.drawCalls;
    instances = s.instances;
    triangles = s.triangles;
    shadowTriangles = s.shadowTriangles;
  }
  const double cpu = processCpuSeconds() - cpu0;
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = cpu / n * 1000;  // all threads
  state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["update_ms"] = update / n * 1000;
  state.counters["draw_ms"] = draw / n * 1000;
  state.counters["present_ms"] = present / n * 1000;
  state.counters["draw_calls"] = drawCalls;
  state.counters["instances"] = instances;
  state.counters["triangles"] = triangles;
  state.counters["shadow_triangles"] = shadowTriangles;
  state.counters["frame_ms"] = (update + draw + present) / n * 1000;
  if (passTimes()) {
    state.counters["meshes_pass_ms"] = passes.meshes / n * 1000;
    state.counters["skinned_pass_ms"] = passes.skinned / n * 1000;
    state.counters["sky_pass_ms"] = passes.sky / n * 1000;
    state.counters["effects_pass_ms"] = passes.effects / n * 1000;
    state.counters["shadow_pass_ms"] = passes.shadow / n * 1000;
    state.counters["ui_pass_ms"] = passes.ui / n * 1000;
    state.counters["post_pass_ms"] = passes.post / n * 1000;
  }
}

void BM_EmptyWindowReference(benchmark::State& state) {
  runScene(state, "empty",
           [](Engine& engine) { engine.activeScene()->createObject("Main Camera").addComponent<Camera>(); });
}
void BM_StressScene(benchmark::State& state) {
  settings().erase("render.quality");  // the default preset
  runScene(state, "stress", buildStress);
}
// The stress scene at each preset.
void stressAt(benchmark::State& state, const char* name, RenderQuality q) {
  settings().set("render.quality", renderQualityName(q));
  runScene(state, name, buildStress);
  settings().erase("render.quality");
}
void BM_StressSceneLow(benchmark::State& state) { stressAt(state, "stress_low", RenderQuality::Low); }
void BM_StressSceneMedium(benchmark::State& state) { stressAt(state, "stress_medium", RenderQuality::Medium); }
void BM_StressSceneHigh(benchmark::State& state) { stressAt(state, "stress_high", RenderQuality::High); }
void BM_StressSceneWithoutEffects(benchmark::State& state) {
  stressEffects() = false;
  runScene(state, "stress_no_effects", buildStress);
  stressEffects() = true;
}
void BM_IdenticalBoxesInstanced(benchmark::State& state) {
  runScene(state, "instanced", [](Engine& engine) { buildBoxGrid(engine, kGridBoxes); });
}
void BM_IdenticalBoxesDrawCallPerObject(benchmark::State& state) {
  runScene(
      state, "per_object", [](Engine& engine) { buildBoxGrid(engine, kGridBoxes); }, false);
}

BENCHMARK(BM_EmptyWindowReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StressScene)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_StressSceneWithoutEffects)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_StressSceneLow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_StressSceneMedium)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_StressSceneHigh)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_IdenticalBoxesInstanced)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_IdenticalBoxesDrawCallPerObject)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string shotFlag = "--stress_screenshot=";
  for (int i = 1; i < argc;) {
    const std::string arg = argv[i];
    if (arg.rfind(shotFlag, 0) == 0) {
      stressScreenshot() = arg.substr(shotFlag.size());
    } else if (arg == "--full_detail") {
      fullDetail() = true;
    } else if (arg == "--full_resolution_effects") {
      fullResolutionEffects() = true;
    } else if (arg == "--pass_times") {
      passTimes() = true;
    } else {
      ++i;
      continue;
    }
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
  }
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RepetitionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::map<std::string, Measured> m = reporter.medians();
  const auto empty = m.find("empty"), stress = m.find("stress");
  if (stress != m.end()) {
    const Measured& s = stress->second;
    std::printf(
        "stress scene (median of %d repetitions): %.1f fps (goal >= 60), frame %.2f ms = update %.2f + "
        "draw %.2f + present %.2f ms, CPU of all threads %.2f ms, %.0f draw calls for %.0f instances, %.0f "
        "triangles (%.0f lit, %.0f shadow)\n",
        s.repetitions, s.fps, s.frameMs, s.updateMs, s.drawMs, s.presentMs, s.cpuMs, s.drawCalls, s.instances,
        s.triangles, s.triangles - s.shadowTriangles, s.shadowTriangles);
    std::printf("default preset: %s\n", renderQualityName(kDefaultRenderQuality));
    for (const char* preset : {"low", "medium", "high"}) {
      const auto it = m.find(std::string("stress_") + preset);
      if (it == m.end()) continue;
      const Measured& x = it->second;
      std::printf(
          "stress scene at %s: %.1f fps (goal >= 60), frame %.2f ms (draw %.2f, present %.2f), %.0f draw calls, "
          "%.0f triangles (%.0f shadow)\n",
          preset, x.fps, x.frameMs, x.drawMs, x.presentMs, x.drawCalls, x.triangles, x.shadowTriangles);
    }
    if (passTimes()) {
      for (const auto& [name, x] : m) {
        if (name.rfind("stress", 0) != 0) continue;
        std::printf(
            "%s passes, each waited for (ms): meshes %.2f, skinned %.2f, sky %.2f, effects %.2f, shadow cascades "
            "%.2f, post %.2f, HUD %.2f\n",
            name.c_str(), x.meshesMs, x.skinnedMs, x.skyMs, x.effectsMs, x.shadowMs, x.postMs, x.uiMs);
      }
    }
    if (empty != m.end() && empty->second.frameMs > 0)
      std::printf("stress frame / empty window frame: %.2f (empty %.2f ms)\n", s.frameMs / empty->second.frameMs,
                  empty->second.frameMs);
    if (const auto bare = m.find("stress_no_effects"); bare != m.end() && bare->second.frameMs > 0)
      std::printf(
          "effects: %.1f fps with, %.1f fps without (frame ratio with / without %.2f, %.0f more draw calls, "
          "%.0f more instances)\n",
          s.fps, bare->second.fps, s.frameMs / bare->second.frameMs, s.drawCalls - bare->second.drawCalls,
          s.instances - bare->second.instances);
  }
  const auto inst = m.find("instanced"), per = m.find("per_object");
  if (inst != m.end() && per != m.end() && inst->second.drawMs > 0 && inst->second.frameMs > 0) {
    const Measured& a = inst->second;
    const Measured& b = per->second;
    std::printf(
        "%d identical boxes: instanced draw %.2f ms (%.0f calls), one call per object %.2f ms (%.0f calls); "
        "ratio (per object / instanced) draw %.2f, whole frame %.2f, CPU of all threads %.2f\n",
        kGridBoxes, a.drawMs, a.drawCalls, b.drawMs, b.drawCalls, b.drawMs / a.drawMs, b.frameMs / a.frameMs,
        a.cpuMs > 0 ? b.cpuMs / a.cpuMs : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
