// The gameplay scene (build index 5): the current mission's level file (levels/arena.toml, the
// walled yard: ground, walls, buildings, containers and crates as cover, ramps, ledges tagged
// "Climbable"; levels/warehouse.toml; levels/street.toml; each with its spawn points, the player
// character with its Controller and its over-the-shoulder camera rig), the weapons lying in it
// (levels/LEVEL_weapons.toml), the game manager and the objectives handler with the mission
// table, the HUD with the enemy counter, the player's life bar, the pause button and the weapon
// HUD (crosshair, ammunition, weapon switch buttons; HUDBehaviour on the player), the on-screen
// controls and the statement, pause, failure and success panels.
//
// Panels, texts and buttons carry the names of the game manager's fields and handlers
// (Missionpanel, Pausedpanel, Failedpanel, Sucesspanel, InGameUI, Controls, Statment,
// EnimyLeftText; StartGamePlay, OnClickPause, OnResume, OnNext, OnRestart, OnMainMenu), so a
// scripted input file can click through the flow. OnRestart and OnMainMenu sit on every panel
// that offers them; only one panel shows at a time, so a click by name finds the visible one.
#pragma once

#include <string>

#include "platform/engine.h"

namespace ql {
class Scene;
}

namespace quillon {

inline constexpr const char* kPlayerObject = "Player";
// The level the scene loads is the current mission's (missions.toml's `level`, "arena" by
// default): levels/LEVEL.toml, then the weapons lying in it, levels/LEVEL_weapons.toml (files
// of the build's data folder).
inline constexpr const char* kArenaLevel = "levels/arena.toml";
inline constexpr const char* kArenaWeapons = "levels/arena_weapons.toml";
std::string levelFile(const std::string& level);
std::string levelWeaponsFile(const std::string& level);

inline constexpr const char* kGameManagerObject = "GameManager";
inline constexpr const char* kObjectivesHandlerObject = "ObjectivesHandler";
inline constexpr const char* kPlayerSpawnObject = "PlayerSpawn";
// Spawn points are "SpawnPoint0" ... "SpawnPoint15".
inline constexpr const char* kSpawnPointPrefix = "SpawnPoint";
// Layout, in the 1280x720 reference units of the scene's canvases: the bottom band kept free
// for the small banner (a smart banner is 50 units high on a 720-unit screen and 90 pixels on
// taller ones, which the canvas scales to 60 units) and the top band of the frame-rate display
// (a line a tenth of the screen high).
inline constexpr float kBannerBand = 64;
inline constexpr float kFpsBand = 90;

void buildGameplayScene(ql::Scene& scene);
// Builds the scene's level files (and with them the key bindings and weapon kinds they name)
// into a throwaway engine of its own, before the game's engine exists, with the log silent: a
// mistake in a shipped data file stops the start as a ql::DataError "FILE: field: problem"
// instead of failing the scene's build a mission later.
void checkGameplayData();

}  // namespace quillon
