// AdsUnityAdsController: the Unity Ads video adapter.
#include "ads/ads_unity_ads_controller.h"

ql::Instance<AdsUnityAdsController> AdsUnityAdsController::instance;
void AdsUnityAdsController::awake() {
  instance = this;
  engine().dontDestroyOnLoad(gameObject());
}
void AdsUnityAdsController::start() {}
bool AdsUnityAdsController::is_unityadready() { return false; }
void AdsUnityAdsController::show_interestAd() {}
bool AdsUnityAdsController::is_unityrewardvideo_Available() { return false; }
void AdsUnityAdsController::ShowRewardedAd() {}
void AdsUnityAdsController::HandleInterstitialResult(ql::ads::unity::ShowResult /*result*/) {}
void AdsUnityAdsController::HandleRewardResult(ql::ads::unity::ShowResult /*result*/) {}
ql::Routine AdsUnityAdsController::ShowAdWhenReady() { co_return; }
ql::Routine AdsUnityAdsController::WaitForAd() { co_return; }
