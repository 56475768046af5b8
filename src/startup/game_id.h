// GameId: stores the scene's file-name prefix under the preference "GameId" when created.
#pragma once

#include <string>

#include "platform/engine.h"

namespace quillon {

class GameId : public ql::Behaviour {
 public:
  explicit GameId(std::string id = "") : gameid(std::move(id)) {}

  std::string gameid;  // prefix of the streaming-asset file names

  void awake() override;
};

}  // namespace quillon
