// AdsFB_BannerController: the Audience Network banner adapter.
#include "ads/ads_fb_banner_controller.h"

ql::Instance<AdsFB_BannerController> AdsFB_BannerController::instance;
void AdsFB_BannerController::awake() {
  instance = this;
  engine().dontDestroyOnLoad(gameObject());
}
void AdsFB_BannerController::start() {}
void AdsFB_BannerController::onDestroy() {}
void AdsFB_BannerController::LoadBanner() {}
void AdsFB_BannerController::loadbanner() {}
void AdsFB_BannerController::showBanner() {}
void AdsFB_BannerController::DestroyBanner() {}
void AdsFB_BannerController::AdViewDidLoad() {}
void AdsFB_BannerController::AdViewDidFailWithError(const std::string& /*error*/) {}
void AdsFB_BannerController::AdViewWillLogImpression() {}
void AdsFB_BannerController::AdViewDidClick() {}
