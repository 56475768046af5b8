// AdsManagerMainMenu: the AdMob adapter. Owns the normal, smart and big banner views, the
// interstitial and the rewarded video, keeps their loaded flags and turns the network's events
// (moved to the main thread first) into those flags and calls into the mediation manager.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ads/id_chain.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/runtime.h"
#include "sdk/state.h"

namespace quillon {

// What the big banner's failure handler needs of the native ad panel. The panel installs these
// when it publishes itself and they are cleared with the state (references into
// quillon::sdk::state().adLayer, as the network's objects below are); unset, calling one throws
// (std::bad_function_call), which the ad guard reports as it would a missing panel instance.
struct AdmobNativePanelLink {
  static std::function<void()>& setAdmobFail;          // native_ins->admobFail = true
  static std::function<bool()>& fbFail;                // native_ins->fbFail
  static std::function<void()>& showGif;               // native_ins->showGif()
  static std::function<ql::Routine()>& ReadyToNative;  // native_ins->ReadyToNative()
};

class AdsManagerMainMenu : public ql::Behaviour {
 public:
  // ---- published instance and the network's objects (static, as the rest of the ad state)
  static ql::Instance<AdsManagerMainMenu> instance;
  static std::shared_ptr<ql::ads::admob::BannerView>& bannerView;      // smart banner
  static std::shared_ptr<ql::ads::admob::BannerView>& nml_bannerView;  // normal banner
  static std::shared_ptr<ql::ads::admob::BannerView>& big_bannerView;  // medium rectangle
  static std::shared_ptr<ql::ads::admob::InterstitialAd>& InterstitialView;
  static std::shared_ptr<ql::ads::admob::RewardBasedVideoAd>& rewardBasedVideo;
  // The big banner is wanted on screen (cleared by the placement objects and the native panel).
  static bool& IsBigBannerShowing;

  // ---- flags
  bool checksmartbanner = false;
  bool checknormalbanner = false;
  bool checkbigbanner = false;
  bool is_admobban_show = false;                // the normal banner is meant to be visible
  bool check_interestitialAdmob = false;        // an interstitial is loaded and not yet shown
  bool check_VideoAdmob = false;                // a rewarded video is loaded and not yet shown
  IdChainStage idStage = IdChainStage::Custom;  // which unit of the interstitial chain is requested

  void awake() override;
  void start() override;

  // ---- normal banner
  void request_normal_banner();
  void show_normal_banner();
  void hide_normal_banner();
  // ---- smart banner
  void request_smart_banner();
  void showsmartbanner();
  void hidebanner();
  // ---- big banner
  void request_Big_banner(const std::string& bannerKey);
  void show_Big_banner();
  void hide_Big_banner();
  // ---- interstitial
  void request_interestitial();
  void Request_AdmobInterestitial();
  void show_interestitial();
  // ---- rewarded video
  void request_rewardvideo();
  void showrewardvideo();
  bool getisrewardvideoavailable();
  void watchvideomopub() {}

  // ---- event handlers (run on the main thread)
  void HandleAdLoaded();
  void HandleAdFailedToLoad(const std::string& message);
  void HandleAdClosed();
  void HandleAdLeftApplication();
  void HandleSmartAdLoaded();
  void HandleSmartAdFailedToLoad(const std::string& message);
  void BigHandleAdLoaded();
  void BigHandleAdFailedToLoad(const std::string& message);
  void BigHandleAdClosed();
  void BigHandleAdLeftApplication();
  void Interstitial_HandleAdLoaded();
  void Interstitial_HandleAdFailedToLoad(const std::string& message);
  void Interstitial_HandleAdOpening();
  void Interstitial_HandleAdClosed();
  void Interstitial_HandleAdLeftApplication();
  void HandleRewardBasedVideoLoaded();
  void HandleRewardBasedVideoFailedToLoad(const std::string& message);
  void HandleRewardBasedVideoOpened();
  void HandleRewardBasedVideoRewarded(const ql::ads::admob::Reward& reward);

 private:
  // The banner position the call helpers configure (bottom or top centre; top-left or right).
  ql::ads::admob::AdPosition smallBannerPosition() const;
  ql::ads::admob::AdPosition bigBannerPosition() const;
  void attachBannerHandlers(const std::shared_ptr<ql::ads::admob::BannerView>& view, int which);
  bool rewardHandlersAdded_ = false;
};

}  // namespace quillon
