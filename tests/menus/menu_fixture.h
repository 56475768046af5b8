// A fixture for the menu tests: the front end fixture (input/UI/audio, an analytics recorder,
// logged URLs, a fresh store) and scenes 4 (the main menu) and 5 (empty).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/game_keys.h"
#include "content/main_menu_scene.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "support/frontend_fixture.h"

namespace ql::test {

class MenuTest : public FrontendTest {
 protected:
  MenuTest() {
    engine().registerScene({4, "MainMenu", [](Scene& s) { quillon::buildMainMenuScene(s); }});
    engine().registerScene({5, "Gameplay", [](Scene&) {}});
  }

  // Loads the main menu and runs its first frame (start hooks).
  void openMenu() {
    // Lets the last frame's activations start first: the engine frees a scene's objects at
    // once in loadSceneNow, and a start still queued for one of them would outlive it.
    if (engine().activeScene()) engine().runFrame();
    engine().loadSceneNow(quillon::kMainMenuScene);
    engine().runFrame();
  }
  GameObject& object(const std::string& name) {
    GameObject* o = engine().findIncludingInactive(name);
    if (!o) throw std::runtime_error("no object " + name);
    return *o;
  }
  // Throws for a missing object, where the front end fixture's answers false.
  bool visible(const std::string& name) { return ui::isVisible(object(name)); }
};

}  // namespace ql::test
