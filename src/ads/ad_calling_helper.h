// AdCallingHelper: the real-time delay between a placement and the manager's interstitial
// operation, and the operation that hides the AdMob big banner.
#pragma once

#include "ads/ads_main_manager_controller.h"
#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class AdCallingHelper : public ql::Behaviour {
 public:
  using AdType = AdsMainManagerController::AdType;

  // The live helper, published when it starts; it lives on the ad manager object.
  static ql::Instance<AdCallingHelper> AdCallingHelper_ins;
  // A native ad or the big banner belongs to an on-screen panel.
  static bool& PanelActivate;  // quillon::sdk::state().adLayer

  void start() override;
  // Starts AdCalled(order) on this object.
  void ShowAd(AdType order);
  // Waits AdIDs.AdDelayValue real seconds, then calls the manager's placement of that type.
  ql::Routine AdCalled(AdType order);
  // Hides the AdMob big banner (if its view exists) and clears PanelActivate.
  static void HideBigBanner();
};

}  // namespace quillon
