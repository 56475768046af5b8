// The mission's figures on its result panels.
#include "content/mission_results.h"

#include <fmt/format.h>

#include <cmath>

#include "gameplay/weapons/hud_behaviour.h"

namespace quillon {

namespace {
bool shows(const ql::Ref<ql::GameObject>& o) {
  const ql::GameObject* g = o.get();
  return g && g->activeInHierarchy();
}
}  // namespace

// Without a HUD the counts read as zero, and before play has started the time is 0:00. With 3
// kills, 7 hits of 12 rounds and 125.4 seconds played it gives "Kills 3   Accuracy 58% (7 of 12)
// Time 2:05".
std::string MissionResults::summary() const {
  const HUDBehaviour* h = hud.get();
  const int kills = h ? h->killsShown : 0, fired = h ? h->roundsFired : 0, hit = h ? h->roundsHit : 0;
  const double played = started_ ? engine().time().time - startedAt_ : 0.0;
  const int seconds = static_cast<int>(std::lround(std::max(0.0, played)));
  const std::string accuracy =
      fired > 0 ? fmt::format("{}% ({} of {})", static_cast<int>(std::lround(100.0 * hit / fired)), hit, fired) : "-";
  return fmt::format("Kills {}   Accuracy {}   Time {}:{:02}", kills, accuracy, seconds / 60, seconds % 60);
}

void MissionResults::update() {
  // Latched once, so hiding and showing the HUD again does not restart the clock.
  if (!started_ && shows(InGameUI)) {
    started_ = true;
    startedAt_ = engine().time().time;
  }
  const auto fill = [&](const ql::Ref<ql::GameObject>& panel, const ql::Ref<ql::Text>& text, bool& shown) {
    const bool now = shows(panel);
    // Written only on the frame the panel appears, which freezes the figures while game time may
    // run on.
    if (now && !shown)
      if (ql::Text* t = text.get()) t->text = summary();
    shown = now;
  };
  fill(Sucesspanel, successText, successShown_);
  fill(Failedpanel, failText, failShown_);
}

}  // namespace quillon
