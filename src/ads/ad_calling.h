// AdCalling: hands an interstitial placement from the overlay to AdCallingHelper.
#pragma once

#include "ads/ads_main_manager_controller.h"

namespace quillon {

class AdCalling {
 public:
  AdCalling() = delete;
  // Reports "Direct Ad Calling Without Mopub" and starts the helper's delayed call.
  static void showAd(AdsMainManagerController::AdType order);
};

}  // namespace quillon
