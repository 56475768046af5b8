// The ad manager template.
#include "ads/ad_manager_template.h"

#include "ads/ad_calling_helper.h"
#include "ads/ads_fb_banner_controller.h"
#include "ads/ads_fb_interstitial_controller.h"
#include "ads/ads_fb_reward_video_controller.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "ads/ads_unity_ads_controller.h"
#include "ads/ads_utils.h"
#include "ads/unity_banner.h"

namespace quillon {

const ql::Template& adManagerTemplate() {
  static const ql::Template t{kAdManagerObjectName, [](ql::GameObject& o) {
                                // The manager comes first: its awake publishes it before the
                                // adapters start and call into it.
                                o.addComponent<AdsMainManagerController>();
                                // The banner positions are read by the adapters' first
                                // requests, so they are published before those start.
                                o.addComponent<AdsUtils>();
                                // The interstitial path of every scene (the overlay's call
                                // waits on this helper) lives as long as the ad layer.
                                o.addComponent<AdCallingHelper>();
                                o.addComponent<AdsManagerMainMenu>();
                                o.addComponent<AdsFBInterstitialController>();
                                o.addComponent<AdsFB_BannerController>();
                                o.addComponent<AdsFB_RewardVideoController>();
                                o.addComponent<AdsUnityAdsController>();
                                o.addComponent<UnityBanner>();
                              }};
  return t;
}

}  // namespace quillon
