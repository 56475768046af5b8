// The scene list of the game: registers each build index (common/game_keys.h) with its builder.
#pragma once

#include "common/game_keys.h"

namespace ql {
class Engine;
}

namespace quillon {
struct AppOptions;

// Registers every scene of the game with the engine.
void registerScenes(ql::Engine& engine, const AppOptions& options);

}  // namespace quillon
