// AdsFBInterstitialController: the Audience Network interstitial adapter with its chain of three
// placement identifiers (custom, main, catch-all) per identifier family.
#pragma once

#include <memory>
#include <string>

#include "ads/id_chain.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class AdsFBInterstitialController : public ql::Behaviour {
 public:
  static ql::Instance<AdsFBInterstitialController> instance;

  std::shared_ptr<ql::ads::fan::InterstitialAd> interstitialAd;
  bool isLoaded = false;                        // an interstitial is loaded and not yet shown
  IdChainStage idStage = IdChainStage::Custom;  // which identifier of the chain is requested
  int fb_idSelector = 0;                        // identifier family: 0 general, 1 exit, 2 panel (others: general)
  std::string interID;                          // the placement identifier of the current request

  void awake() override;
  void start() override;
  void onDestroy() override;

  // Restarts the identifier chain and loads.
  void LoadInterstitial();
  void loadinterstitial();
  void ShowInterstitial();

  // Store the identifier the markers choose into interID.
  void get_FBInterid();
  void get_FBInterid_Exit();
  void get_FBInterid_Panel();

  // ---- callbacks
  void InterstitialAdDidLoad();
  void InterstitialAdDidFailWithError(const std::string& error);
  void InterstitialAdWillLogImpression();
  void InterstitialAdDidClick();
  void InterstitialAdActivityDestroyed();
};

}  // namespace quillon
