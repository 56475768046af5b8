// UnityBanner: the Unity Ads banner adapter.
#include "ads/unity_banner.h"

#include "ads/ads_main_manager_controller.h"
#include "startup/ad_ids.h"
#include "startup/utils_zeb_sdk.h"

namespace quillon {

using ZebAdSdk::UtilsZebSdk;
namespace unity = ql::ads::unity;

// Drives the Unity Ads banner and tells the mediation manager whether it came up. start()
// publishes the object and initializes the SDK; LoadBanner() then requests an ad, and
// ShowUnityBanner() starts a routine that polls readiness before showing. Results return through
// callbacks: a show sets the manager's is_unitybanner and a load error clears it.
ql::Instance<UnityBanner> UnityBanner::BannerAds_ins;

void UnityBanner::start() {
  unitybannershow = false;
  BannerAds_ins = this;
  unity::Advertisement::Initialize(AdIDs::UnityAdID.value_or(""));
}

void UnityBanner::LoadBanner() {
  // The callbacks may run after this object is gone, so they hold a ql::Ref and test it instead of
  // capturing a bare this.
  ql::Ref<UnityBanner> self(this);
  unity::Advertisement::Banner::BannerLoadOptions options;
  options.loadCallback = [self] {
    if (self) self->OnLoad();
  };
  options.errorCallback = [self](const std::string& message) {
    if (self) self->OnLoadError(message);
  };
  unity::Advertisement::Banner::Load(unity::kBannerPlacement, options);
}

void UnityBanner::ShowUnityBanner() {
  unitybannershow = true;
  // The wait runs as a routine: the caller returns at once, and no banner appears while the
  // placement stays unready.
  startRoutine(ShowBannerWhenReady());
}

ql::Routine UnityBanner::ShowBannerWhenReady() {
  while (!unity::Advertisement::IsReady(unity::kBannerPlacement)) co_await ql::WaitForSeconds(0.5);
  ql::Ref<UnityBanner> self(this);
  unity::Advertisement::Banner::BannerOptions options;
  options.showCallback = [self] {
    if (self) self->OnBannerShow();
  };
  options.hideCallback = [self] {
    if (self) self->OnBannerHide();
  };
  unity::Advertisement::Banner::Show(unity::kBannerPlacement, options);
}

void UnityBanner::HideBanner() {
  unitybannershow = false;
  unity::Advertisement::Banner::Hide(false);
}

void UnityBanner::OnBannerShow() {
  UtilsZebSdk::Log("unityBannerShow");
  AdsMainManagerController::instance->is_unitybanner = true;
}

void UnityBanner::OnBannerHide() { UtilsZebSdk::Log("unityBannerhide"); }

void UnityBanner::OnLoad() { UtilsZebSdk::Log("unityBannerLoad"); }

void UnityBanner::OnLoadError(const std::string& /*message*/) {
  UtilsZebSdk::Log("unityBannerLoad error");
  AdsMainManagerController::instance->is_unitybanner = false;
}

}  // namespace quillon
