// A fixture for the mission tests: the front end fixture (input/UI/audio, a fresh in-memory
// store, an analytics recorder, logged URLs) and scenes 4 (an empty menu), 5 (the gameplay
// scene) and 6 (empty, what "next" loads when the game is not one scene).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/game_keys.h"
#include "content/gameplay_scene.h"
#include "gameplay/missions/game_manager.h"
#include "gameplay/missions/objectives_handler.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "support/frontend_fixture.h"

using namespace quillon;

namespace ql::test {

class GameplayTest : public FrontendTest {
 protected:
  GameplayTest() {
    engine().registerScene({4, "Menu", [](Scene&) {}});
    engine().registerScene({5, "Gameplay", [](Scene& s) { quillon::buildGameplayScene(s); }});
    engine().registerScene({6, "After", [](Scene&) {}});
  }

  // Loads the gameplay scene and runs its first frame (start hooks).
  void openGameplay() {
    if (engine().activeScene()) engine().runFrame();
    engine().loadSceneNow(quillon::kGameplayScene);
    engine().runFrame();
  }
  // Opens the scene and runs until the statement shows.
  void toStatement() {
    openGameplay();
    ASSERT_TRUE(engine().runUntil([&] { return visible("Missionpanel"); }, 5)) << "no statement";
  }
  // ... then starts play with the start button.
  void toPlay() {
    toStatement();
    ASSERT_TRUE(ui::click("StartGamePlay"));
  }

  GameManager& manager() { return GameManager::instance.checked(); }
  ObjectivesHandler& objectives() { return ObjectivesHandler::instance.checked(); }
  int adCalls() { return recorder_->count(analytics::Sdk::Flurry, "Direct Ad Calling Without Mopub"); }

  // A template that spawns a plain marked object (no behaviour), for counting spawns.
  static const Template& dummy() {
    static const Template t{"Dummy", [](GameObject& o) { o.setTag("Enemy"); }};
    return t;
  }
  // Live copies of dummy().
  int dummies() { return static_cast<int>(engine().findGameObjectsWithTag("Enemy").size()); }

  // A mission of objectives (type, number of entries), each entry a dummy at the location.
  static Mission mission(std::initializer_list<std::pair<ObjectiveTypes, int>> objectives, Ref<GameObject> at,
                         std::string statement = "statement") {
    Mission m;
    m.Statment = std::move(statement);
    for (const auto& [type, count] : objectives) {
      Objective o;
      o.ObjectiveType = type;
      for (int i = 0; i < count; ++i) {
        AssociateObject entry;
        entry.AssociatedObject = dummy();
        entry.AssociatedObjectLocation = at;
        o.AssociatedObjects.push_back(std::move(entry));
      }
      m.Objectives.push_back(std::move(o));
    }
    return m;
  }
};

}  // namespace ql::test
