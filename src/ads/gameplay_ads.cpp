// Gameplay's ad calls: the ad-loading overlay and its placement, the big banner's hiding and the
// smart banner's request, each as the mission panels made them before they went through
// quillon::sdk::AdService.
#include "ads/gameplay_ads.h"

#include "ads/ad_calling_helper.h"
#include "ads/ad_guard.h"
#include "ads/ad_load_warning.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"

namespace quillon::ads {

namespace {
using AdType = AdsMainManagerController::AdType;

class GameplayAds final : public sdk::AdService {
 public:
  void showInterstitial(Moment moment) override {
    AdLoadWarning::Instance().CallAdWarning(moment == Moment::Pause ? AdType::SELECTION : AdType::GP);
  }
  void hideBigBanner() override { AdCallingHelper::HideBigBanner(); }
  void showSmartBanner() override {
    adGuard([] { AdsManagerMainMenu::instance->request_smart_banner(); });
  }
};
}  // namespace

sdk::AdService& gameplayAds() {
  static GameplayAds ads;
  return ads;
}

}  // namespace quillon::ads
