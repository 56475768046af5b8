// GlobalScripts (the game's run-time static state) and Progress: the game-progress preference
// keys, their defaults and the level-key rules that the menus, the game manager and the
// rewarded-video button share.
#pragma once

#include <string>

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

// The game-progress keys of the preference store. Every key is an int; a key never written
// reads as its default (0 for all of them). Values are written at once.
class Progress {
 public:
  Progress() = delete;

  // 0-based index of the mission to play next.
  static constexpr const char* kCurrentLevel = "CurrentLevel";
  // Highest unlocked level index: levels 0 ... Unlocked can be chosen.
  static constexpr const char* kUnlocked = "Unlocked";
  // Reset marker of a new game.
  static constexpr const char* kCurrentMission = "CurrentMission";
  // Coins earned (rewarded videos store their running total; daily rewards add to it).
  static constexpr const char* kTotalEarning = "TotalEarning";
  // 1 once the welcome reward / the rate panel has been offered.
  static constexpr const char* kWellcomeReward = "WellcomeReward";
  static constexpr const char* kRatePanal = "RatePanal";

  static int currentLevel();
  static void setCurrentLevel(int level);
  static int unlocked();
  static void setUnlocked(int level);
  static int totalEarning();
  static void setTotalEarning(int coins);
  // Adds coins to the stored total and returns the new total (saturates instead of wrapping).
  static int addTotalEarning(int coins);
  static void setCurrentMission(int mission);

  // Level selection's clamp: reads "Unlocked"; when it is at or beyond levelCount, stores
  // levelCount - 1. Returns the value read (the current display still opens up to it).
  static int readUnlockedClamped(int levelCount);

  // The mission-success rules for a game of missions missions:
  //   1. "CurrentLevel" becomes CurrentLevel + 1 when that is below missions, otherwise a
  //      random index in [0, missions) from the run's random source;
  //   2. then, if "Unlocked" < the new "CurrentLevel", "Unlocked" grows by one.
  // Returns the new "CurrentLevel".
  static int advanceAfterSuccess(int missions);
};
