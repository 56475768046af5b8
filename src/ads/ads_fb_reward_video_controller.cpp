// AdsFB_RewardVideoController: the Audience Network rewarded-video adapter.
#include "ads/ads_fb_reward_video_controller.h"

#include "ads/ad_guard.h"
#include "ads/ads_main_manager_controller.h"
#include "startup/ad_ids.h"
#include "startup/utils_zeb_sdk.h"

namespace quillon {

using ZebAdSdk::UtilsZebSdk;

// Loads one rewarded video at a time, trying up to three placement identifiers, and passes a
// finished video on to the manager. Each request uses the identifier idStage selects; a failure
// moves the stage on and requests again, a success sets isLoaded, which the manager reads before
// it asks for a show. Completion calls give_Reward(), which in turn requests the next video from
// this adapter.
ql::Instance<AdsFB_RewardVideoController> AdsFB_RewardVideoController::instance;

void AdsFB_RewardVideoController::awake() {
  instance = this;
  engine().dontDestroyOnLoad(gameObject());
}

void AdsFB_RewardVideoController::start() {
  isLoaded = false;
  idStage = IdChainStage::Custom;
  loadrewardedvideo();
}

void AdsFB_RewardVideoController::onDestroy() {
  adGuard([&] {
    if (rewardedVideoAd) rewardedVideoAd->Dispose();
  });
}

void AdsFB_RewardVideoController::get_FBVideoid() {
  // A null identifier becomes an empty string, and the request is still made with it.
  interID = pickIdChain(idStage, AdIDs::FBVideoID_Custom, AdIDs::FBVideoID, AdIDs::FBVideoID_All).value_or("");
}

void AdsFB_RewardVideoController::LoadRewardedVideo() {
  idStage = IdChainStage::Custom;
  loadrewardedvideo();
}

void AdsFB_RewardVideoController::loadrewardedvideo() {
  adGuard([&] {
    get_FBVideoid();
    // The previous object is simply replaced (one on screen stays until it is closed).
    rewardedVideoAd = std::make_shared<ql::ads::fan::RewardedVideoAd>(interID);
    rewardedVideoAd->Register(gameObject());
    ql::Ref<AdsFB_RewardVideoController> self(this);
    rewardedVideoAd->RewardedVideoAdDidLoad = [self] { self->RewardedVideoAdDidLoad(); };
    rewardedVideoAd->RewardedVideoAdDidFailWithError = [self](const std::string& e) {
      self->RewardedVideoAdDidFailWithError(e);
    };
    rewardedVideoAd->RewardedVideoAdWillLogImpression = [self] { self->RewardedVideoAdWillLogImpression(); };
    rewardedVideoAd->RewardedVideoAdDidClick = [self] { self->RewardedVideoAdDidClick(); };
    rewardedVideoAd->RewardedVideoAdComplete = [self] { self->RewardedVideoAdComplete(); };
    rewardedVideoAd->RewardedVideoAdDidClose = [self] { self->RewardedVideoAdDidClose(); };
    // Requested last, so the handlers are in place before any answer can arrive.
    rewardedVideoAd->LoadAd();
  });
}

void AdsFB_RewardVideoController::ShowRewardedVideo() {
  adGuard([&] {
    if (isLoaded) {
      // Nothing is loaded after it here: the manager's give_Reward() asks for the next one.
      rewardedVideoAd->Show();
      // give_Reward() skips loading while isLoaded is true, so without this reset no new video
      // would be requested after this one completes.
      isLoaded = false;
    } else {
      idStage = IdChainStage::Custom;
      loadrewardedvideo();
    }
  });
}

void AdsFB_RewardVideoController::RewardedVideoAdDidLoad() {
  UtilsZebSdk::Log("RewardedVideo ad loaded.");
  isLoaded = true;
}

void AdsFB_RewardVideoController::RewardedVideoAdDidFailWithError(const std::string& error) {
  UtilsZebSdk::Log("RewardedVideo ad failed to load with error: " + error);
  isLoaded = false;
  // Custom fails, so the main identifier is requested; that fails, so the catch-all is; when that
  // fails too, the chain ends here. The stage must not be reset on this path, or a failing network
  // would be asked forever.
  if (!advanceIdChain(idStage)) return;
  loadrewardedvideo();
}

void AdsFB_RewardVideoController::RewardedVideoAdWillLogImpression() {
  UtilsZebSdk::Log("RewardedVideo ad logged impression.");
}

void AdsFB_RewardVideoController::RewardedVideoAdDidClick() { UtilsZebSdk::Log("RewardedVideo ad clicked."); }

void AdsFB_RewardVideoController::RewardedVideoAdComplete() {
  // The reward hangs on completion, not on closing: RewardedVideoAdDidClose() grants nothing.
  AdsMainManagerController::instance->give_Reward();
  UtilsZebSdk::Log("RewardedVideo ad complete");
}

void AdsFB_RewardVideoController::RewardedVideoAdDidClose() { UtilsZebSdk::Log("RewardedVideo ad Close"); }

}  // namespace quillon
