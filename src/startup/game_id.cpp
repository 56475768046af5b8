// GameId: logs the prefix and stores it for the start-up controller and the consent panels.
#include "startup/game_id.h"

#include "platform/log.h"
#include "platform/prefs.h"

namespace quillon {

void GameId::awake() {
  ql::log::info(gameid);
  ql::prefs().setString("GameId", gameid);
}

}  // namespace quillon
