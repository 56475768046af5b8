// AdsManagerMainMenu: the AdMob adapter (stub: real bodies follow).
#include "ads/ads_manager_main_menu.h"

std::function<void()> AdmobNativePanelLink::setAdmobFail;
std::function<bool()> AdmobNativePanelLink::fbFail;
std::function<void()> AdmobNativePanelLink::showGif;
std::function<ql::Routine()> AdmobNativePanelLink::ReadyToNative;
ql::Instance<AdsManagerMainMenu> AdsManagerMainMenu::instance;
std::shared_ptr<ql::ads::admob::BannerView> AdsManagerMainMenu::bannerView;
std::shared_ptr<ql::ads::admob::BannerView> AdsManagerMainMenu::nml_bannerView;
std::shared_ptr<ql::ads::admob::BannerView> AdsManagerMainMenu::big_bannerView;
std::shared_ptr<ql::ads::admob::InterstitialAd> AdsManagerMainMenu::InterstitialView;
std::shared_ptr<ql::ads::admob::RewardBasedVideoAd> AdsManagerMainMenu::rewardBasedVideo;
bool AdsManagerMainMenu::IsBigBannerShowing;
void AdsManagerMainMenu::awake() {
  instance = this;
  engine().dontDestroyOnLoad(gameObject());
}
void AdsManagerMainMenu::start() {}
void AdsManagerMainMenu::request_normal_banner() {}
void AdsManagerMainMenu::show_normal_banner() {}
void AdsManagerMainMenu::hide_normal_banner() {}
void AdsManagerMainMenu::request_smart_banner() {}
void AdsManagerMainMenu::showsmartbanner() {}
void AdsManagerMainMenu::hidebanner() {}
void AdsManagerMainMenu::request_Big_banner(const std::string& /*bannerKey*/) {}
void AdsManagerMainMenu::show_Big_banner() {}
void AdsManagerMainMenu::hide_Big_banner() {}
void AdsManagerMainMenu::request_interestitial() {}
void AdsManagerMainMenu::Request_AdmobInterestitial() {}
void AdsManagerMainMenu::show_interestitial() {}
void AdsManagerMainMenu::request_rewardvideo() {}
void AdsManagerMainMenu::showrewardvideo() {}
bool AdsManagerMainMenu::getisrewardvideoavailable() { return false; }
void AdsManagerMainMenu::HandleAdLoaded() {}
void AdsManagerMainMenu::HandleAdFailedToLoad(const std::string& /*message*/) {}
void AdsManagerMainMenu::HandleAdClosed() {}
void AdsManagerMainMenu::HandleAdLeftApplication() {}
void AdsManagerMainMenu::HandleSmartAdLoaded() {}
void AdsManagerMainMenu::HandleSmartAdFailedToLoad(const std::string& /*message*/) {}
void AdsManagerMainMenu::BigHandleAdLoaded() {}
void AdsManagerMainMenu::BigHandleAdFailedToLoad(const std::string& /*message*/) {}
void AdsManagerMainMenu::BigHandleAdClosed() {}
void AdsManagerMainMenu::BigHandleAdLeftApplication() {}
void AdsManagerMainMenu::Interstitial_HandleAdLoaded() {}
void AdsManagerMainMenu::Interstitial_HandleAdFailedToLoad(const std::string& /*message*/) {}
void AdsManagerMainMenu::Interstitial_HandleAdOpening() {}
void AdsManagerMainMenu::Interstitial_HandleAdClosed() {}
void AdsManagerMainMenu::Interstitial_HandleAdLeftApplication() {}
void AdsManagerMainMenu::HandleRewardBasedVideoLoaded() {}
void AdsManagerMainMenu::HandleRewardBasedVideoFailedToLoad(const std::string& /*message*/) {}
void AdsManagerMainMenu::HandleRewardBasedVideoOpened() {}
void AdsManagerMainMenu::HandleRewardBasedVideoRewarded(const ql::ads::admob::Reward& /*reward*/) {}
ql::ads::admob::AdPosition AdsManagerMainMenu::smallBannerPosition() const { return {}; }
ql::ads::admob::AdPosition AdsManagerMainMenu::bigBannerPosition() const { return {}; }
void AdsManagerMainMenu::attachBannerHandlers(const std::shared_ptr<ql::ads::admob::BannerView>& /*view*/, int /*which*/) {}
