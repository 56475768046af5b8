// AdsUnityAdsController: the Unity Ads video adapter.
#include "ads/ads_unity_ads_controller.h"

#include <memory>

#include "ads/ads_main_manager_controller.h"
#include "startup/ad_ids.h"
#include "startup/utils_zeb_sdk.h"

namespace quillon {

using ZebAdSdk::UtilsZebSdk;
namespace unity = ql::ads::unity;

// Plays a plain and a rewarded Unity Ads placement, each through a routine that polls for
// readiness before showing. start initialises the SDK that those routines depend on. The show
// methods return at once, and the outcome arrives later in a result handler, which for a finished
// rewarded video calls into the mediation manager.
ql::Instance<AdsUnityAdsController> AdsUnityAdsController::instance;

void AdsUnityAdsController::awake() {
  instance = this;
  engine().dontDestroyOnLoad(gameObject());
}

void AdsUnityAdsController::start() {
  if (unity::Monetization::isSupported()) {
    UtilsZebSdk::Log("******************initialize*********************");
    // The id is read once, here, so it has to be set before start runs; a missing one is passed on
    // as an empty string. The false leaves test mode off.
    unity::Monetization::Initialize(AdIDs::UnityAdID.value_or(""), false);
  }
}

bool AdsUnityAdsController::is_unityadready() { return unity::Monetization::IsReady(unity::kVideoPlacement); }

bool AdsUnityAdsController::is_unityrewardvideo_Available() {
  return unity::Monetization::IsReady(unity::kRewardedPlacement);
}

// The ad may appear long after this call, whenever the placement becomes ready. Callers that want
// it now can ask is_unityadready first.
void AdsUnityAdsController::show_interestAd() {
  UtilsZebSdk::Log("show unity interestitial");
  startRoutine(ShowAdWhenReady());
}

void AdsUnityAdsController::ShowRewardedAd() { startRoutine(WaitForAd()); }

ql::Routine AdsUnityAdsController::ShowAdWhenReady() {
  while (!unity::Monetization::IsReady(unity::kVideoPlacement)) co_await ql::WaitForSeconds(0.25);
  auto content = unity::Monetization::GetPlacementContent(unity::kVideoPlacement);
  // Content of another type, or none, makes the cast null, and the routine ends without showing
  // anything or calling the handler.
  if (auto ad = std::dynamic_pointer_cast<unity::ShowAdPlacementContent>(content)) {
    // The result can arrive after this object is destroyed, so the callback holds a checked
    // reference instead of a bare this.
    ql::Ref<AdsUnityAdsController> self(this);
    ad->Show([self](unity::ShowResult r) {
      if (self) self->HandleInterstitialResult(r);
    });
  }
}

ql::Routine AdsUnityAdsController::WaitForAd() {
  // Counts frames, which go on while game time is frozen; there is no time limit.
  while (!unity::Monetization::IsReady(unity::kRewardedPlacement)) co_await ql::NextFrame{};
  auto content = unity::Monetization::GetPlacementContent(unity::kRewardedPlacement);
  // When this cast fails, no result handler runs, so no reward is given either.
  if (auto ad = std::dynamic_pointer_cast<unity::ShowAdPlacementContent>(content)) {
    ql::Ref<AdsUnityAdsController> self(this);
    ad->Show([self](unity::ShowResult r) {
      if (self) self->HandleRewardResult(r);
    });
  }
}

// The outcome is only logged; no flag or later request depends on it.
void AdsUnityAdsController::HandleInterstitialResult(unity::ShowResult result) {
  UtilsZebSdk::Log("HandleInterstitialResult");
  switch (result) {
    case unity::ShowResult::Failed: UtilsZebSdk::Log("The unity ad failed to be shown."); break;
    case unity::ShowResult::Skipped: UtilsZebSdk::Log("The unity ad was skipped before reaching the end."); break;
    case unity::ShowResult::Finished: UtilsZebSdk::Log("The unity ad was successfully shown."); break;
  }
}

// Failed and Skipped end at their log lines. The reward itself is left to the manager, so this
// adapter keeps no record of what was paid.
void AdsUnityAdsController::HandleRewardResult(unity::ShowResult result) {
  UtilsZebSdk::Log("HandleRewardResult");
  switch (result) {
    case unity::ShowResult::Failed: UtilsZebSdk::Log("The unity reward ad failed to be shown."); break;
    case unity::ShowResult::Skipped:
      UtilsZebSdk::Log("The unity reward ad was skipped before reaching the end.");
      break;
    case unity::ShowResult::Finished:
      UtilsZebSdk::Log("The unity reward ad was successfully shown.");
      AdsMainManagerController::instance->give_Reward();  // only a finished video pays
      break;
  }
}

}  // namespace quillon
