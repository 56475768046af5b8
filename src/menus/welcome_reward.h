// WelcomeReward: which offer the main menu opens with (welcome reward, rate panel or daily
// reward), each at most once per install where the switches say so; DailyRewardScript: the
// button that opens the daily reward panel.
#pragma once

#include "platform/engine.h"
#include "platform/runtime.h"

namespace ql {
class Text;
}

namespace quillon {

class WelcomeReward : public ql::Behaviour {
 public:
  // The live instance (also reached by the rate panel's buttons).
  static ql::Instance<WelcomeReward> Welcome_ins;

  ql::Ref<ql::GameObject> Welcome;  // welcome reward panel
  ql::Ref<ql::GameObject> Rate;     // rate panel
  ql::Ref<ql::GameObject> DailyRewardButton;
  ql::Ref<ql::GameObject> DailyRewardPanel;
  ql::Ref<ql::Text> cointext;  // not used

  void awake() override;
  // Opens the first offer due: welcome (once), else rate (once), else the daily reward.
  void start() override;
  // The welcome panel's reward action: the rate panel when due, else the daily reward. The
  // amount is not used.
  void GetReward(int reward);
  // Shows the daily reward entry and panel.
  void showDailyReward();
};

class DailyRewardScript : public ql::Behaviour {
 public:
  static ql::Instance<DailyRewardScript> DailyReward_ins;

  ql::Ref<ql::GameObject> DailyReward;  // the daily reward panel

  void awake() override;
  void start() override;
  void OnDailyRewardButtonClicked();
};

}  // namespace quillon
