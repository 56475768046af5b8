// AdsUnityAdsController: the Unity Ads video adapter. Answers whether the "video" and
// "rewardedVideo" placements are ready and shows them through routines that wait for them;
// only a Finished rewarded video pays.
#pragma once

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class AdsUnityAdsController : public ql::Behaviour {
 public:
  static ql::Instance<AdsUnityAdsController> instance;

  void awake() override;
  void start() override;

  bool is_unityadready();
  void show_interestAd();
  bool is_unityrewardvideo_Available();
  void ShowRewardedAd();

  void HandleInterstitialResult(ql::ads::unity::ShowResult result);
  void HandleRewardResult(ql::ads::unity::ShowResult result);

  // Routines: wait for the placement (0.25 s of game time between looks / every frame), then show.
  ql::Routine ShowAdWhenReady();
  ql::Routine WaitForAd();
};

}  // namespace quillon
