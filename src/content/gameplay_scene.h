// The gameplay scene (build index 5): the level file levels/arena.toml (an outdoor arena: ground,
// walls, crates as cover, ramps, ledges tagged "Climbable", spawn points, the player character
// with its Controller and its over-the-shoulder camera rig), the weapons lying in the arena
// (levels/arena_weapons.toml), the game manager and the objectives handler with the mission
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

#include "platform/engine.h"

namespace ql {
class Scene;
}

namespace quillon {

inline constexpr const char* kPlayerObject = "Player";
// The level the scene loads (a file of the build's data folder).
inline constexpr const char* kArenaLevel = "levels/arena.toml";
// The weapons lying in the arena, loaded after it.
inline constexpr const char* kArenaWeapons = "levels/arena_weapons.toml";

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
