// GlobalScripts: the game's run-time static state (the stored progress is Progress, in
// common/game_keys.h, which this header brings along for the menus).
#pragma once

#include <string>

#include "common/game_keys.h"

namespace quillon {

// Static state of the game for the life of the process. Only CurrLevelIndex is kept up to date
// (by the main menu and the level selection); the other fields are kept for the code that names
// them. Returned to these defaults by ql::resetAllStatics().
class GlobalScripts {
 public:
  GlobalScripts() = delete;

  enum class GameState { GameReady = 0, GamePlaying = 1 };

  static bool ShowMainMenuAdd;
  static int mainmenu_checkbt;
  static GameState gameState;
  static float damage_player;
  static bool HeadShot;
  static int DimndCount;
  // The level chosen while the app runs: "CurrentLevel" once the main menu starts, the chosen
  // index in level selection, 0 after a new game or a reset.
  static int CurrLevelIndex;
  static bool currIndex;

  static void reset();
};

}  // namespace quillon
