// AdsFB_RewardVideoController: the Audience Network rewarded-video adapter with its chain of
// three placement identifiers; a completed video is the manager's reward call.
#pragma once

#include <memory>
#include <string>

#include "ads/id_chain.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class AdsFB_RewardVideoController : public ql::Behaviour {
 public:
  static ql::Instance<AdsFB_RewardVideoController> instance;

  std::shared_ptr<ql::ads::fan::RewardedVideoAd> rewardedVideoAd;
  bool isLoaded = false;                        // a rewarded video is loaded and not yet shown
  IdChainStage idStage = IdChainStage::Custom;  // which identifier of the chain is requested
  std::string interID;                          // the placement identifier of the current request

  void awake() override;
  void start() override;
  void onDestroy() override;

  // Restarts the identifier chain and loads.
  void LoadRewardedVideo();
  void ShowRewardedVideo();
  // Stores the identifier the markers choose into interID.
  void get_FBVideoid();

  // ---- callbacks
  void RewardedVideoAdDidLoad();
  void RewardedVideoAdDidFailWithError(const std::string& error);
  void RewardedVideoAdWillLogImpression();
  void RewardedVideoAdDidClick();
  void RewardedVideoAdComplete();
  void RewardedVideoAdDidClose();

 private:
  void loadrewardedvideo();
};

}  // namespace quillon
