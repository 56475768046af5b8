// Scene build indices and the game-progress preference keys with their rules: the names every
// subsystem (start-up, ads, menus, gameplay, content, the programs) uses for them, kept below
// all of them so none has to include another's header or copy a literal.
#pragma once

namespace quillon {

// Build indices of the game's scenes.
enum SceneIndex : int {
  kConsentScene = 0,
  kStartupScene = 1,
  kGifHouseAdScene = 2,
  kFullScreenHouseAdScene = 3,
  kMainMenuScene = 4,
  kGameplayScene = 5,
  kViewerScene = 100,  // the character viewer (--viewer), outside the game's scene list
};

}  // namespace quillon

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
