// WelcomeReward's choice of offer and DailyRewardScript's button.
#include "menus/welcome_reward.h"

#include "menus/global_scripts.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "startup/quillon_ads.h"

namespace quillon {

// Picks one offer when the menu starts and can chain another from the welcome panel's action.
// Welcome and rate leave a stored mark that stops them coming back; the daily reward leaves none
// here, so it returns on each start where its switch is on and the other two are not due.
ql::Instance<WelcomeReward> WelcomeReward::Welcome_ins;
ql::Instance<DailyRewardScript> DailyRewardScript::DailyReward_ins;

namespace {
void show(const ql::Ref<ql::GameObject>& object) {
  if (ql::GameObject* o = object.get()) o->setActive(true);
}

// The rate panel is due when switched on and never offered; offering it marks it.
bool offerRate(const ql::Ref<ql::GameObject>& rate) {
  // With the switch off nothing is marked, so the panel can still be offered in a later run.
  if (!QuillonAds::RatePanelMainD || ql::prefs().getInt(Progress::kRatePanal, 0) != 0) return false;
  ql::prefs().setInt(Progress::kRatePanal, 1);
  show(rate);
  return true;
}
}  // namespace

void WelcomeReward::awake() {
  bind("GetReward", &WelcomeReward::GetReward);
  bind("showDailyReward", &WelcomeReward::showDailyReward);
}

void WelcomeReward::start() {
  Welcome_ins = this;
  if (QuillonAds::AD_WellcomeRewardFlag && ql::prefs().getInt(Progress::kWellcomeReward, 0) == 0) {
    ql::log::info(" AD_WellcomeRewardFlag true");
    ql::prefs().setInt(Progress::kWellcomeReward, 1);
    show(Welcome);
    return;
  }
  // With all three switches on and both marks at 0, the first start shows welcome, GetReward then
  // shows rate, and the next start reaches the daily reward.
  if (offerRate(Rate)) return;
  if (QuillonAds::AD_DailyRewardFlag) {
    ql::print("Daily bonus");
    showDailyReward();
  }
}

void WelcomeReward::GetReward(int /*reward*/) {
  if (offerRate(Rate)) {
    ql::print("RatePanelMainD true");
    return;
  }
  if (QuillonAds::AD_DailyRewardFlag) showDailyReward();
}

void WelcomeReward::showDailyReward() {
  show(DailyRewardButton);
  show(DailyRewardPanel);
}

void DailyRewardScript::awake() { bind("OnDailyRewardButtonClicked", &DailyRewardScript::OnDailyRewardButtonClicked); }

void DailyRewardScript::start() { DailyReward_ins = this; }

void DailyRewardScript::OnDailyRewardButtonClicked() { show(DailyReward); }

}  // namespace quillon
