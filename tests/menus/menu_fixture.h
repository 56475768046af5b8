// A fixture for the menu tests: the engine fixture plus the input/UI/audio front end, an
// analytics recorder, logged (not launched) URLs, and scenes 4 (the main menu) and 5 (empty).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/main_menu_scene.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "support/engine_fixture.h"

namespace ql::test {

class MenuTest : public EngineTest {
 protected:
  MenuTest() {
    settings().clear();
    settings().set("open_urls", "log");
    prefs().close();
    prefs().open("");  // a fresh in-memory store: a fresh install
    Input::reset();
    frontend_ = std::make_unique<Frontend>(engine());
    engine().registerScene({4, "MainMenu", [](Scene& s) { quillon::buildMainMenuScene(s); }});
    engine().registerScene({5, "Gameplay", [](Scene&) {}});
  }
  ~MenuTest() override {
    frontend_.reset();
    Input::reset();
    settings().clear();
  }

  // Loads the main menu and runs its first frame (start hooks).
  void openMenu() {
    // Lets the last frame's activations start first: the engine frees a scene's objects at
    // once in loadSceneNow, and a start still queued for one of them would outlive it.
    if (engine().activeScene()) engine().runFrame();
    engine().loadSceneNow(4);
    engine().runFrame();
  }
  GameObject& object(const std::string& name) {
    GameObject* o = engine().findIncludingInactive(name);
    if (!o) throw std::runtime_error("no object " + name);
    return *o;
  }
  bool visible(const std::string& name) { return ui::isVisible(object(name)); }
  std::vector<std::string> firebase() { return recorder_->names(analytics::Sdk::Firebase); }

  analytics::ScopedRecorder recorder_;
  std::unique_ptr<Frontend> frontend_;
};

}  // namespace ql::test
