// AdsFB_BannerController: the Audience Network banner adapter.
#include "ads/ads_fb_banner_controller.h"

#include "ads/ad_guard.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "ads/ads_utils.h"
#include "platform/ui.h"
#include "startup/ad_ids.h"
#include "startup/utils_zeb_sdk.h"

namespace quillon {

using ZebAdSdk::UtilsZebSdk;
namespace fan = ql::ads::fan;

// Keeps one Audience Network banner view and tells the mediation whether it can be shown. A load
// builds a new view and requests an ad; the answer comes through a callback, which sets or clears
// the manager's is_facebookbaner. That shared flag gates the rest: loadbanner() does nothing while
// it is set, showBanner() and DestroyBanner() do nothing while it is clear.
ql::Instance<AdsFB_BannerController> AdsFB_BannerController::instance;

void AdsFB_BannerController::awake() {
  instance = this;
  engine().dontDestroyOnLoad(gameObject());
}

void AdsFB_BannerController::start() {
  is_fb_bannershow = false;
  LoadBanner();
}

void AdsFB_BannerController::onDestroy() { adView.reset(); }

void AdsFB_BannerController::LoadBanner() {
  adGuard([&] {
    // A previous view is simply replaced.
    adView = std::make_shared<fan::AdView>(AdIDs::FBBannerID.value_or(""), fan::AdSize::BANNER_HEIGHT_50);
    adView->Register(gameObject());
    ql::Ref<AdsFB_BannerController> self(this);
    adView->AdViewDidLoad = [self] { self->AdViewDidLoad(); };
    adView->AdViewDidFailWithError = [self](const std::string& e) { self->AdViewDidFailWithError(e); };
    adView->AdViewWillLogImpression = [self] { self->AdViewWillLogImpression(); };
    adView->AdViewDidClick = [self] { self->AdViewDidClick(); };
    adView->LoadAd();
  });
}

void AdsFB_BannerController::loadbanner() {
  adGuard([&] {
    if (AdsMainManagerController::instance->is_facebookbaner) return;
    LoadBanner();
  });
}

void AdsFB_BannerController::showBanner() {
  adGuard([&] {
    if (!AdsMainManagerController::instance->is_facebookbaner) return;
    UtilsZebSdk::Log("Showing facebook banner ad");
    is_fb_bannershow = true;
    const int position = static_cast<int>(AdsUtils::instance->GameBannerPositionObj);
    // Position 0 is the bottom edge: y places the top of the 50-unit banner, so a screen whose
    // height converts to 640 dp gives 640 - 50 = 590. Position 1 is the top edge, y = 0.
    if (position == 0) adView->Show(0, fan::AudienceNetworkUtils::convertPixelsToDp(ql::Screen::height()) - 50);
    else if (position == 1) adView->Show(0, 0);
  });
}

void AdsFB_BannerController::DestroyBanner() {
  adGuard([&] {
    if (!adView || !AdsMainManagerController::instance->is_facebookbaner) return;
    is_fb_bannershow = false;
    // Must be cleared before the next load: the manager's hide_Banner() calls loadbanner() right
    // after this method, and that call would return early if the flag were still set.
    AdsMainManagerController::instance->is_facebookbaner = false;
    adView->Dispose();
  });
}

void AdsFB_BannerController::AdViewDidLoad() {
  UtilsZebSdk::Log("Ad view loaded.");
  AdsMainManagerController::instance->is_facebookbaner = true;
}

void AdsFB_BannerController::AdViewDidFailWithError(const std::string& error) {
  // Nothing is retried here; the manager's next banner turn for this network finds the flag clear
  // and calls loadbanner() again.
  AdsMainManagerController::instance->is_facebookbaner = false;
  UtilsZebSdk::Log("Ad view failed to load with error: " + error);
}

void AdsFB_BannerController::AdViewWillLogImpression() { UtilsZebSdk::Log("Ad view logged impression."); }

void AdsFB_BannerController::AdViewDidClick() {
  UtilsZebSdk::Log("Ad view clicked.");
  AdsManagerMainMenu::instance->hidebanner();
}

}  // namespace quillon
