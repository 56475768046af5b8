// AdLoadWarning: the "AdLoading" overlay that game code shows at an interstitial placement;
// showing it starts the placement through AdCalling.
#pragma once

#include "ads/ads_main_manager_controller.h"
#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class AdLoadWarning : public ql::Behaviour {
 public:
  using AdType = AdsMainManagerController::AdType;

  // The live overlay; when there is none (never made, or gone with its scene) a new one is made
  // from the "AdLoading" template in the active scene.
  static AdLoadWarning& Instance();

  // Shows the overlay and starts the interstitial placement of that type.
  void CallAdWarning(AdType _type);
  // Hides the overlay (its animation ends, or the player taps it).
  void LoadIT();

  AdType LoadType = AdType::SELECTION;

  // How long the overlay's loading animation runs, in real seconds, before it hides itself.
  double animationSeconds = 1.0;
  // Real seconds the current showing has run (drives the progress bar).
  double shownFor() const { return shownFor_; }

  void awake() override;
  void update() override;

  static ql::Instance<AdLoadWarning> _instance;

 private:
  double shownFor_ = 0;
};

// The overlay's template: a full-screen canvas with a dimmed panel, the text "Loading Ad", a
// progress bar and a tap-to-hide button.
const ql::Template& adLoadingTemplate();

}  // namespace quillon
