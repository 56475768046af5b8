// LevelSelection: lock refresh, level and mission choice, analytics.
#include "menus/level_selection.h"

#include <string>

#include "menus/global_scripts.h"
#include "menus/main_scene.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "startup/custom_analytics.h"

namespace quillon {

namespace {
// Drives the level choice: each time the object is enabled, stored progress is read again and
// turned into lock pictures and button states. In mission mode a mission is picked first, which
// reveals its level container, then a level. The chosen index goes to GlobalScripts and Progress
// before MainScene is called. The helpers skip empty references and missing entries.
void setActive(const ql::Ref<ql::GameObject>& object, bool on) {
  if (ql::GameObject* o = object.get()) o->setActive(on);
}

void setInteractable(const ql::Ref<ql::GameObject>& object, bool on) {
  if (ql::GameObject* o = object.get())
    if (auto* b = o->getComponent<ql::Button>()) b->interactable = on;
}

// An index past the end, or a negative one after the cast, yields the shared empty reference,
// which the setters ignore.
const ql::Ref<ql::GameObject>& at(const std::vector<ql::Ref<ql::GameObject>>& list, std::size_t i) {
  static const ql::Ref<ql::GameObject> kNone;
  return i < list.size() ? list[i] : kNone;
}
}  // namespace

void LevelSelection::awake() {
  bind("Start_", &LevelSelection::Start_);
  bind("SelectLevel", &LevelSelection::SelectLevel);
  bind("SelectMission", &LevelSelection::SelectMission);
  bind("OnBackToMissions", &LevelSelection::OnBackToMissions);
  bind("BackBtnStat", &LevelSelection::BackBtnStat);
}

void LevelSelection::onEnable() {
  setActive(BackMissions, false);
  setActive(BackMain, true);
  Start_();
}

void LevelSelection::Start_() {
  const int levelCount = static_cast<int>(Levels.size());
  UnlockedLevels = Progress::readUnlockedClamped(levelCount);

  if (IsMissionBased) {
    const int missions = static_cast<int>(Missions.size());
    UnlockedMissions = 0;
    // Counts the missions whose entry lies below UnlockedLevels. With entries 4, 9, 14 and
    // UnlockedLevels 5, the count is 1, so missions 0 and 1 open and 2 stays locked.
    for (int i = 0; i < missions && i < static_cast<int>(LevelsMissionWise.size()); ++i)
      if (LevelsMissionWise[static_cast<std::size_t>(i)] < UnlockedLevels) ++UnlockedMissions;
    for (int i = 0; i < missions; ++i) {
      const bool locked = i > UnlockedMissions;
      setActive(at(MissionLocks, static_cast<std::size_t>(i)), locked);
      setInteractable(at(Missions, static_cast<std::size_t>(i)), !locked);
    }
    for (const auto& container : LevelsContainer) setActive(container, false);
    for (const auto& mission : Missions) setActive(mission, true);
  } else {
    for (const auto& level : Levels) setActive(level, true);
  }

  for (int i = 0; i < levelCount; ++i) {
    const auto index = static_cast<std::size_t>(i);
    // UnlockedLevels acts as the highest open index, not a count: at 0, level 0 is open; at 2,
    // levels 0 to 2.
    if (i <= UnlockedLevels) {
      ql::print("called: " + std::to_string(i));
      setActive(at(LevelLocks, index), false);
      setInteractable(at(Levels, index), true);
    } else {
      setActive(at(LevelLocks, index), true);
      setInteractable(at(Levels, index), false);
    }
  }
}

void LevelSelection::SelectLevel(int index) {
  GlobalScripts::CurrLevelIndex = index;
  // Stored before the log call below, which reads the level back from Progress.
  Progress::setCurrentLevel(index);
  MainScene::instance->ChangePlayer();
  CustomAnalytics::logLevelStarted("LevelSelection", std::to_string(Progress::currentLevel()));
}

void LevelSelection::SelectMission(int index) {
  setActive(BackMissions, true);
  setActive(BackMain, false);
  // Other containers aren't hidden here; Start_ has done that in mission mode.
  setActive(at(LevelsContainer, static_cast<std::size_t>(index)), true);
  for (const auto& mission : Missions) setActive(mission, false);
}

void LevelSelection::OnBackToMissions() {
  setActive(BackMissions, false);
  setActive(BackMain, true);
  // Hides the opened container and shows the missions again.
  Start_();
}

void LevelSelection::BackBtnStat() { CustomAnalytics::logLevelStarted("levelBackBtn", "levelSelection"); }

}  // namespace quillon
