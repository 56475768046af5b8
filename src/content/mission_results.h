// MissionResults: the figures of the mission just played on the success and failure panels:
// kills, accuracy (rounds that hit something with health of the rounds fired) and the time in
// play (game time from the start of play, so pauses do not count).
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quillon {

class HUDBehaviour;

class MissionResults : public ql::Behaviour {
 public:
  ql::Ref<ql::GameObject> InGameUI, Sucesspanel, Failedpanel;
  ql::Ref<ql::Text> successText, failText;
  ql::Ref<HUDBehaviour> hud;  // the player's round and kill counts (may be empty)

  void update() override;
  // "Kills K   Accuracy A% (H of R)   Time M:SS" for the run so far.
  std::string summary() const;

 private:
  bool started_ = false;
  double startedAt_ = 0;
  bool successShown_ = false, failShown_ = false;
};

}  // namespace quillon
