// LevelSelection: the level selection panel. Opens or locks level buttons (and, in mission mode,
// mission buttons) from the stored "Unlocked", stores the chosen level and hands over to the
// main menu's play panel.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class LevelSelection : public ql::Behaviour {
 public:
  // ---- configured in the scene; arrays are matched by index
  std::vector<ql::Ref<ql::GameObject>> Levels;      // level buttons; their count is the level count
  std::vector<ql::Ref<ql::GameObject>> LevelLocks;  // lock marker of each level button
  bool IsMissionBased = false;
  std::vector<ql::Ref<ql::GameObject>> Missions;         // mission buttons
  std::vector<ql::Ref<ql::GameObject>> MissionLocks;     // lock marker of each mission button
  std::vector<ql::Ref<ql::GameObject>> LevelsContainer;  // per mission, its level buttons' container
  std::vector<int> LevelsMissionWise;                    // per mission, the level threshold that opens the next one
  ql::Ref<ql::GameObject> BackMissions;                  // back button inside a mission
  ql::Ref<ql::GameObject> BackMain;                      // back button on the top level

  void awake() override;
  void onEnable() override;

  // Recomputes every lock from storage.
  void Start_();
  void SelectLevel(int index);
  void SelectMission(int index);
  void OnBackToMissions();
  void BackBtnStat();

  int unlockedLevels() const { return UnlockedLevels; }
  int unlockedMissions() const { return UnlockedMissions; }

 private:
  int UnlockedLevels = 0;
  int UnlockedMissions = 0;
};

}  // namespace quillon
