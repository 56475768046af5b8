// A fixture for tests of the whole app, headless: a data folder of the test's own, the log and
// the analytics events captured, and quillon::App started from a chosen scene with a fixed seed.
// Afterwards the app goes, the preference store is closed and static state is reset.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ads/ad_calling_helper.h"
#include "ads/ad_manager_template.h"
#include "ads/ads_utils.h"
#include "common/game_keys.h"
#include "content/app.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "sdk/state.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace quillon;

namespace ql::test {

class AppTest : public ::testing::Test {
 protected:
  // folder names the data folder: quillon-<folder>-<pid>-<suite>-<test>.
  explicit AppTest(const std::string& folder) : dir(folder) {}
  ~AppTest() override { stop(); }

  // Makes and starts the app headless from firstScene on the test's data folder, no frame run.
  // Consent counts as given (kConsentPreset) unless o sets consent.preset itself.
  quillon::App& launch(quillon::AppOptions o = {}, int firstScene = quillon::kMainMenuScene, std::uint64_t seed = 7) {
    bool preset = false;
    for (const std::string& kv : o.sets) preset = preset || kv.rfind("consent.preset=", 0) == 0;
    if (!preset) o.sets.push_back(kConsentPreset);
    o.headless = true;
    o.firstScene = firstScene;
    o.dataDir = dir.string();
    o.seed = seed;
    app = std::make_unique<quillon::App>(o);
    app->start();
    return *app;
  }
  // ... and runs its first frame (start hooks).
  quillon::App& start(quillon::AppOptions o = {}, int firstScene = quillon::kMainMenuScene) {
    launch(std::move(o), firstScene);
    app->engine().runFrame();
    return *app;
  }
  // The app gone, the store closed and static state reset, as after a quit.
  void stop() {
    app.reset();
    prefs().close();
    quillon::sdk::resetAll();
  }
  // Writes a scripted input file named name into the data folder; its path.
  std::string writeScript(const std::string& name, const std::string& steps) {
    const std::string path = (dir / name).string();
    std::ofstream(path) << steps;
    return path;
  }
  // Starts the app (options o) with the scripted input steps for at most seconds and runs it;
  // its exit code.
  int runScript(const std::string& steps, double seconds, quillon::AppOptions o = {}) {
    o.script = writeScript("input.script", steps);
    o.seconds = seconds;
    start(o);
    return app->run();
  }
  // The ad layer's manager object as the start-up scene leaves it, with the call helper.
  GameObject& addAdLayer() {
    GameObject& manager = engine().instantiate(adManagerTemplate());
    manager.addComponent<AdCallingHelper>();
    manager.addComponent<AdsUtils>();
    return manager;
  }

  Engine& engine() { return app->engine(); }
  bool visible(const char* name) {
    GameObject* o = engine().findIncludingInactive(name);
    return o && ui::isVisible(*o);
  }
  std::vector<std::string> firebase() { return recorder->names(analytics::Sdk::Firebase); }

  TempDir dir;
  ScopedCapture logs;
  analytics::ScopedRecorder recorder;
  std::unique_ptr<quillon::App> app;
};

}  // namespace ql::test
