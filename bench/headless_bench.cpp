// Benchmark of headless play: what one frame of the gameplay scene costs while the built-in bot
// plays, against frames measured in the same run, and how much virtual time a headless autoplay
// run gets through per second of wall time.
//
//   BM_GameplayFrameAutoplay       one engine frame of the whole app in the gameplay scene with
//                                  the bot playing mission after mission (walking, shooting,
//                                  the panels, the reload of the scene between missions and the
//                                  ads it closes all fall into the average)
//   BM_GameplayFramePhases         the same with the engine's frame timings on: the summary
//                                  prints where the frame goes, phase by phase, and what the
//                                  timing itself costs (its ratio to the frame above)
//   BM_GameplayFrameNoBot          one frame of the same scene in play with the first enemies
//                                  standing and no bot: what the bot and its play add
//   BM_GameplayFramePlayer         one frame of the gameplay scene in play, no bot, with the
//                                  player character running in circles on its keys (W and the
//                                  run key held, the look axis turning the camera): its body in
//                                  the physics step, its queries, the animator and the camera
//   BM_Reference_PlayerDisabled    the same frames with the player's components switched off
//                                  (controller, movement, camera, animator, body and capsule)
//   BM_GameplayFrameFiring         one frame of the gameplay scene in play, no bot, with the
//                                  player aiming the rifle at the south wall and holding fire:
//                                  the shot cycle, rays, barrel lines, bullet holes from the
//                                  pool, the muzzle flash and the shot sound, nine shots a second
//   BM_Reference_RifleNotFiring    the same frames aiming the same rifle without firing
//   BM_Reference_MainMenuFrame     one frame of the main menu scene, nothing clicked
//   BM_Reference_EmptySceneFrame   one frame of an engine with the window-side systems
//                                  (input, UI, audio) and an empty scene
//   BM_AutoplayRun                 App::run of `--headless --autoplay --seconds 300` from the
//                                  main menu; reports virtual seconds and frames per wall second
//
// The summary prints the gameplay frame's ratio to each reference.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "ads/ad_calling_helper.h"
#include "ads/ad_manager_template.h"
#include "ads/ads_utils.h"
#include "common/game_keys.h"
#include "content/app.h"
#include "content/bot/autoplay.h"
#include "content/gameplay_scene.h"
#include "gameplay/camera/camera_behaviour.h"
#include "gameplay/input/controller.h"
#include "gameplay/player/player_behaviour.h"
#include "gameplay/weapons/weapon_base.h"
#include "houseads/consent_store.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "ratio_reporter.h"
#include "sdk/state.h"
#include "startup/ad_ids.h"

using namespace quillon;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kRunSeconds = 300.0;

// A headless app from the given scene in a fresh data folder, with the ad layer as the start-up
// scene leaves it.
class HeadlessApp {
 public:
  HeadlessApp(const std::string& name, bool autoplay, int firstScene, double seconds = -1) {
    dir_ = fs::temp_directory_path() / ("quillon-headless-bench-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    quillon::AppOptions o;
    o.headless = true;
    o.firstScene = firstScene;
    o.dataDir = dir_.string();
    o.seed = 3;
    o.autoplay = autoplay;
    o.seconds = seconds;
    // A fresh data folder: consent counts as given, so the start-up scene follows at once.
    o.sets.push_back(std::string(ConsentStore::kPresetSetting) + "=accepted");
    app_ = std::make_unique<quillon::App>(o);
    app_->start();
    ql::GameObject& manager = engine().instantiate(adManagerTemplate());
    manager.addComponent<AdCallingHelper>();
    manager.addComponent<AdsUtils>();
    AdIDs::AdDelayValue = "0.5";
  }
  ~HeadlessApp() {
    app_.reset();
    ql::prefs().close();
    quillon::sdk::resetAll();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  quillon::App& app() { return *app_; }
  ql::Engine& engine() { return app_->engine(); }
  bool visible(const char* name) {
    const ql::GameObject* o = engine().findIncludingInactive(name);
    return o && ql::ui::isVisible(*o);
  }

 private:
  fs::path dir_;
  std::unique_ptr<quillon::App> app_;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_GameplayFrameAutoplay(benchmark::State& state) {
  HeadlessApp h("autoplay", true, quillon::kMainMenuScene);
  // Through the menu and into the first mission's play.
  if (!h.engine().runUntil([&] { return h.visible("InGameUI"); }, 60))
    state.SkipWithError("the bot did not start play");
  for (auto _ : state) h.engine().runFrame();
  const auto* bot = h.engine().findIncludingInactive(quillon::kAutoplayObject)->getComponent<quillon::Autoplay>();
  state.counters["missions"] = bot->missionsCompleted();
  if (h.engine().activeSceneIndex() != quillon::kGameplayScene) state.SkipWithError("the bot left the gameplay scene");
}

ql::FrameTimings gPhases;

void BM_GameplayFramePhases(benchmark::State& state) {
  HeadlessApp h("phases", true, quillon::kMainMenuScene);
  if (!h.engine().runUntil([&] { return h.visible("InGameUI"); }, 60))
    state.SkipWithError("the bot did not start play");
  h.engine().setFrameTimings(true);
  for (auto _ : state) h.engine().runFrame();
  gPhases = h.engine().frameTimings();
  for (int i = 0; i < ql::kFramePhaseCount; ++i)
    state.counters[std::string(ql::framePhaseName(static_cast<ql::FramePhase>(i))) + "_us"] =
        gPhases.averageOf(static_cast<ql::FramePhase>(i)) * 1e6;
}

void BM_GameplayFrameNoBot(benchmark::State& state) {
  HeadlessApp h("nobot", false, quillon::kGameplayScene);
  if (!h.engine().runUntil([&] { return h.visible("Missionpanel"); }, 10) || !ql::ui::click("StartGamePlay"))
    state.SkipWithError("no statement to start from");
  h.engine().runFrame();
  for (auto _ : state) h.engine().runFrame();
}

// The gameplay scene in play with the player running in circles on open ground; with
// playerOn false its components are off for the same frames.
void playerFrames(benchmark::State& state, bool playerOn) {
  HeadlessApp h(playerOn ? "player" : "noplayer", false, quillon::kGameplayScene);
  if (!h.engine().runUntil([&] { return h.visible("Missionpanel"); }, 10) || !ql::ui::click("StartGamePlay"))
    state.SkipWithError("no statement to start from");
  h.engine().runFrame();
  ql::GameObject* player = h.engine().find(quillon::kPlayerObject);
  if (!player) {
    state.SkipWithError("no player");
    return;
  }
  player->transform().setPosition({-6, 0, -16});
  if (!playerOn) {
    player->getComponent<Controller>()->setEnabled(false);
    player->getComponent<PlayerBehaviour>()->setEnabled(false);
    player->getComponent<CameraBehaviour>()->setEnabled(false);
    player->getComponent<ql::Rigidbody>()->setEnabled(false);
    player->getComponent<ql::CapsuleCollider>()->setEnabled(false);
    for (ql::Animator* a : player->getComponentsInChildren<ql::Animator>()) a->setEnabled(false);
  }
  ql::Input::feedKey(ql::KeyCode::W, true);
  ql::Input::feedKey(ql::KeyCode::LeftShift, true);
  h.engine().runFrames(30);
  const glm::vec3 from = player->transform().position();
  for (auto _ : state) {
    ql::TouchControls::addAxisDelta("Mouse X", 0.3f);  // about 0.9 degrees a frame: a 5 m circle
    h.engine().runFrame();
  }
  ql::Input::feedKey(ql::KeyCode::W, false);
  ql::Input::feedKey(ql::KeyCode::LeftShift, false);
  // Running: about 4.6 m/s on the circle; switched off: where it was put.
  const glm::vec3 v = playerOn ? player->getComponent<ql::Rigidbody>()->velocity() : glm::vec3(0.0f);
  if (playerOn && std::hypot(v.x, v.z) < 3.0f) state.SkipWithError("the player is not running");
  if (!playerOn && glm::distance(from, player->transform().position()) > 0.01f)
    state.SkipWithError("the switched-off player moved");
}

void BM_GameplayFramePlayer(benchmark::State& state) { playerFrames(state, true); }
void BM_Reference_PlayerDisabled(benchmark::State& state) { playerFrames(state, false); }

// The gameplay scene in play with the player holding the arena's rifle aimed at the south wall,
// firing (a magazine that never runs out) or not.
void rifleFrames(benchmark::State& state, bool firing) {
  constexpr int kSource = -4000;
  HeadlessApp h(firing ? "firing" : "aiming", false, quillon::kGameplayScene);
  if (!h.engine().runUntil([&] { return h.visible("Missionpanel"); }, 10) || !ql::ui::click("StartGamePlay"))
    state.SkipWithError("no statement to start from");
  h.engine().runFrame();
  ql::GameObject* player = h.engine().find(quillon::kPlayerObject);
  ql::GameObject* pickup = h.engine().find("RiflePickup");
  if (!player || !pickup) {
    state.SkipWithError("no player or no rifle");
    return;
  }
  PlayerBehaviour& p = *player->getComponent<PlayerBehaviour>();
  WeaponBase& rifle = *pickup->getComponent<WeaponBase>();
  player->transform().setPosition(pickup->transform().position() - glm::vec3(0, 0.1f, 0));
  if (!h.engine().runUntil([&] { return rifle.pB.get() == &p; }, 5)) state.SkipWithError("the rifle was not picked up");
  for (std::size_t i = 0; i < p.inventory().weapons.size(); ++i)
    if (p.inventory().weapons[i].get() == &rifle) p.SwitchfromOther(static_cast<int>(i));
  ql::TouchControls::addAxisDelta("Mouse X", 60.0f);  // 180 degrees: the south wall
  h.engine().runFor(1.5);
  if (p.inventory().currentWeapon.get() != &rifle) state.SkipWithError("the rifle is not drawn");
  rifle.maxInClipBullets = rifle.currentAmmo = 1'000'000;
  ql::TouchControls::setButtonHeld("Aim", true, kSource);
  if (firing) ql::TouchControls::setButtonHeld("Fire", true, kSource);
  h.engine().runFrames(30);
  // Warmed up: the shots have begun (or, aiming only, none were fired).
  if (firing != (rifle.currentAmmo < 1'000'000))
    state.SkipWithError(firing ? "the rifle does not fire" : "the rifle fired");
  const int before = rifle.currentAmmo;
  for (auto _ : state) h.engine().runFrame();
  state.counters["shots"] = before - rifle.currentAmmo;
  ql::TouchControls::setButtonHeld("Fire", false, kSource);
  ql::TouchControls::setButtonHeld("Aim", false, kSource);
}

void BM_GameplayFrameFiring(benchmark::State& state) { rifleFrames(state, true); }
void BM_Reference_RifleNotFiring(benchmark::State& state) { rifleFrames(state, false); }

void BM_Reference_MainMenuFrame(benchmark::State& state) {
  HeadlessApp h("menu", false, quillon::kMainMenuScene);
  h.engine().runFrames(60);
  for (auto _ : state) h.engine().runFrame();
  if (h.engine().activeSceneIndex() != quillon::kMainMenuScene) state.SkipWithError("the menu was left");
}

void BM_Reference_EmptySceneFrame(benchmark::State& state) {
  ql::Engine engine(std::make_unique<ql::VirtualClock>(1.0 / 60.0));
  ql::Frontend frontend(engine);
  engine.registerScene({0, "empty", [](ql::Scene&) {}});
  engine.loadSceneNow(0);
  engine.runFrame();
  for (auto _ : state) engine.runFrame();
}

struct RunFigures {
  double wall = 0, virtualSeconds = 0;
  std::int64_t frames = 0;
};
RunFigures gRun;

void BM_AutoplayRun(benchmark::State& state) {
  gRun = {};
  for (auto _ : state) {
    HeadlessApp h("run", true, quillon::kMainMenuScene, kRunSeconds);
    const std::int64_t frames0 = h.engine().time().frameCount;
    const double virtual0 = h.engine().clock().now();
    const auto t0 = Clock::now();
    h.app().run();
    const double wall = seconds(Clock::now() - t0);
    state.SetIterationTime(wall);
    gRun.wall += wall;
    gRun.virtualSeconds += h.engine().clock().now() - virtual0;
    gRun.frames += h.engine().time().frameCount - frames0;
  }
  state.counters["virtual_s_per_wall_s"] = gRun.virtualSeconds / gRun.wall;
  state.counters["frames_per_wall_s"] = static_cast<double>(gRun.frames) / gRun.wall;
}

BENCHMARK(BM_GameplayFrameAutoplay)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_GameplayFramePhases)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_GameplayFrameNoBot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameplayFramePlayer)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Reference_PlayerDisabled)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_GameplayFrameFiring)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Reference_RifleNotFiring)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Reference_MainMenuFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reference_EmptySceneFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AutoplayRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const quillon::sdk::StateOwner sdkState;  // this run's ad and configuration state
  ql::markMainThread();
  return qlbench::runBenchmarks(argc, argv, [](const qlbench::RatioReporter& reporter) {
    const auto play = reporter.time("BM_GameplayFrameAutoplay");
    const auto timed = reporter.time("BM_GameplayFramePhases");
    const auto noBot = reporter.time("BM_GameplayFrameNoBot");
    const auto menu = reporter.time("BM_Reference_MainMenuFrame");
    const auto player = reporter.time("BM_GameplayFramePlayer");
    const auto noPlayer = reporter.time("BM_Reference_PlayerDisabled");
    if (player && noPlayer)
      std::printf(
          "gameplay frame with the player running: %.2f us; ratio to the same frame with its components off "
          "(%.2f us): %.2f\n",
          *player, *noPlayer, *player / *noPlayer);
    const auto firing = reporter.time("BM_GameplayFrameFiring");
    const auto aiming = reporter.time("BM_Reference_RifleNotFiring");
    if (firing && aiming)
      std::printf(
          "gameplay frame with the rifle firing: %.2f us; ratio to the same frame aiming without firing "
          "(%.2f us): %.2f\n",
          *firing, *aiming, *firing / *aiming);
    const auto empty = reporter.time("BM_Reference_EmptySceneFrame");
    if (play) {
      std::printf("gameplay frame during autoplay: %.2f us\n", *play);
      if (menu) std::printf("  ratio to a main menu frame (%.2f us): %.2f\n", *menu, *play / *menu);
      if (empty) std::printf("  ratio to an empty-scene frame (%.3f us): %.1f\n", *empty, *play / *empty);
      if (noBot) std::printf("  ratio to a gameplay frame without the bot (%.2f us): %.2f\n", *noBot, *play / *noBot);
    }
    if (timed && gPhases.frames > 0) {
      std::printf("gameplay frame with frame timings on: %.2f us", *timed);
      if (play) std::printf(" (ratio to the untimed frame: %.2f)", *timed / *play);
      std::printf("\n  average per phase over %lld frames:", static_cast<long long>(gPhases.frames));
      for (int i = 0; i < ql::kFramePhaseCount; ++i) {
        const auto p = static_cast<ql::FramePhase>(i);
        std::printf(" %s %.3f us", ql::framePhaseName(p), gPhases.averageOf(p) * 1e6);
      }
      std::printf("\n");
    }
    if (gRun.wall > 0)
      std::printf("autoplay run: %.0f virtual s in %.2f wall s: %.0f virtual s and %.0f frames per wall second\n",
                  gRun.virtualSeconds, gRun.wall, gRun.virtualSeconds / gRun.wall,
                  static_cast<double>(gRun.frames) / gRun.wall);
  });
}
