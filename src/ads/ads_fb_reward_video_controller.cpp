// AdsFB_RewardVideoController: the Audience Network rewarded-video adapter.
#include "ads/ads_fb_reward_video_controller.h"

ql::Instance<AdsFB_RewardVideoController> AdsFB_RewardVideoController::instance;
void AdsFB_RewardVideoController::awake() {
  instance = this;
  engine().dontDestroyOnLoad(gameObject());
}
void AdsFB_RewardVideoController::start() {}
void AdsFB_RewardVideoController::onDestroy() {}
void AdsFB_RewardVideoController::LoadRewardedVideo() {}
void AdsFB_RewardVideoController::ShowRewardedVideo() {}
void AdsFB_RewardVideoController::get_FBVideoid() {}
void AdsFB_RewardVideoController::RewardedVideoAdDidLoad() {}
void AdsFB_RewardVideoController::RewardedVideoAdDidFailWithError(const std::string& /*error*/) {}
void AdsFB_RewardVideoController::RewardedVideoAdWillLogImpression() {}
void AdsFB_RewardVideoController::RewardedVideoAdDidClick() {}
void AdsFB_RewardVideoController::RewardedVideoAdComplete() {}
void AdsFB_RewardVideoController::RewardedVideoAdDidClose() {}
void AdsFB_RewardVideoController::loadrewardedvideo() {}
