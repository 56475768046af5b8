// AdsFBInterstitialController: the Audience Network interstitial adapter.
#include "ads/ads_fb_interstitial_controller.h"

ql::Instance<AdsFBInterstitialController> AdsFBInterstitialController::instance;
void AdsFBInterstitialController::awake() {
  instance = this;
  engine().dontDestroyOnLoad(gameObject());
}
void AdsFBInterstitialController::start() {}
void AdsFBInterstitialController::onDestroy() {}
void AdsFBInterstitialController::LoadInterstitial() {}
void AdsFBInterstitialController::loadinterstitial() {}
void AdsFBInterstitialController::ShowInterstitial() {}
void AdsFBInterstitialController::get_FBInterid() {}
void AdsFBInterstitialController::get_FBInterid_Exit() {}
void AdsFBInterstitialController::get_FBInterid_Panel() {}
void AdsFBInterstitialController::InterstitialAdDidLoad() {}
void AdsFBInterstitialController::InterstitialAdDidFailWithError(const std::string& /*error*/) {}
void AdsFBInterstitialController::InterstitialAdWillLogImpression() {}
void AdsFBInterstitialController::InterstitialAdDidClick() {}
void AdsFBInterstitialController::InterstitialAdActivityDestroyed() {}
