// RateMe: report, daily reward entry, store rating page.
#include "menus/rate_me.h"

#include "menus/welcome_reward.h"
#include "platform/analytics.h"
#include "startup/agame_utils.h"
#include "startup/quillon_ads.h"

namespace quillon {

namespace {
void revealDailyReward() {
  if (QuillonAds::AD_DailyRewardFlag) WelcomeReward::Welcome_ins->showDailyReward();
}
}  // namespace

void RateMe::awake() {
  bind("RateNow", &RateMe::RateNow);
  bind("RateLater", &RateMe::RateLater);
}

void RateMe::RateNow() {
  if (ql::analytics::facebookIsInitialized()) ql::analytics::facebookEvent("RateUs MainMenu", 1.0);
  ql::analytics::flurryEvent("RateUs MainMenu");
  // Before the store opens, so the entry is there when the player comes back.
  revealDailyReward();
  AGameUtils::rateUsLink();
}

void RateMe::RateLater() { revealDailyReward(); }

}  // namespace quillon
