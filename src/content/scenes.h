// The scene list of the game, by build index.
#pragma once

namespace ql {
class Engine;
}

namespace quillon {
struct AppOptions;

// Build indices.
enum SceneIndex : int {
  kConsentScene = 0,
  kStartupScene = 1,
  kGifHouseAdScene = 2,
  kFullScreenHouseAdScene = 3,
  kMainMenuScene = 4,
  kGameplayScene = 5,
};

// Registers every scene of the game with the engine.
void registerScenes(ql::Engine& engine, const AppOptions& options);

}  // namespace quillon
