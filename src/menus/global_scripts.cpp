// GlobalScripts' static fields.
#include "menus/global_scripts.h"

#include "platform/runtime.h"

namespace quillon {

// Holds the menus' process-wide state and registers a callback that puts every field back to its
// start value.
bool GlobalScripts::ShowMainMenuAdd = false;
int GlobalScripts::mainmenu_checkbt = 0;
GlobalScripts::GameState GlobalScripts::gameState = GlobalScripts::GameState::GameReady;
float GlobalScripts::damage_player = 0.0f;
bool GlobalScripts::HeadShot = false;
int GlobalScripts::DimndCount = 0;
int GlobalScripts::CurrLevelIndex = 1;
bool GlobalScripts::currIndex = false;

namespace {
const ql::StaticReset kReset([] { GlobalScripts::reset(); });
}  // namespace

// Repeats the initialisers above: change a default in both places, or the state after a reset
// differs from a fresh process.
void GlobalScripts::reset() {
  ShowMainMenuAdd = false;
  mainmenu_checkbt = 0;
  gameState = GameState::GameReady;
  damage_player = 0.0f;
  HeadShot = false;
  DimndCount = 0;
  CurrLevelIndex = 1;
  currIndex = false;
}

}  // namespace quillon
