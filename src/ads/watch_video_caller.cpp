// WatchVideoCaller: asks for a rewarded video and pays 100 coins per completed one.
#include "ads/watch_video_caller.h"

#include <string>

#include "ads/ad_guard.h"
#include "common/game_keys.h"
#include "platform/ui.h"

namespace quillon {

namespace {
constexpr int kRewardCoins = 100;
}  // namespace

void WatchVideoCaller::awake() { bind("showvideo", &WatchVideoCaller::showvideo); }

// The handler points at this object; it must not outlive it.
void WatchVideoCaller::onDestroy() { AdsMainManagerController::videocomplete.unsubscribeOwner(this); }

void WatchVideoCaller::showvideo() {
  AdsMainManagerController::removeall_rewardevent();
  AdsMainManagerController::videocomplete.subscribe(
      [this](ql::Object* sender, const AdEventArgs& args) { increasetext(sender, args); }, this);
  adGuard([] { AdsMainManagerController::instance->loadReward_VideoAd(); });
}

// The stored total grows by each reward, so earnings from an earlier button (or an earlier run)
// are kept rather than overwritten by this object's own count.
void WatchVideoCaller::increasetext(ql::Object*, const AdEventArgs&) {
  rewardamount += kRewardCoins;
  Progress::addTotalEarning(kRewardCoins);
  if (ql::Text* t = cointext.get()) t->text = std::to_string(rewardamount);
}

}  // namespace quillon
