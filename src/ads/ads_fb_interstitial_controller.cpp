// AdsFBInterstitialController: the Audience Network interstitial adapter.
#include "ads/ads_fb_interstitial_controller.h"

#include "ads/ad_guard.h"
#include "startup/ad_ids.h"
#include "startup/utils_zeb_sdk.h"

namespace quillon {

using ZebAdSdk::UtilsZebSdk;

ql::Instance<AdsFBInterstitialController> AdsFBInterstitialController::instance;

namespace {
// The identifier the stage chooses from a family: custom, then main, then catch-all. Assigned
// in place, so choosing again reuses the string's storage.
void chain(std::string& out, IdChainStage stage, const NullableString& custom, const NullableString& main,
           const NullableString& all) {
  const NullableString& id = pickIdChain(stage, custom, main, all);
  if (id) out = *id;
  else out.clear();
}
}  // namespace

void AdsFBInterstitialController::awake() {
  instance = this;
  engine().dontDestroyOnLoad(gameObject());
}

void AdsFBInterstitialController::start() {
  isLoaded = false;
  idStage = IdChainStage::Custom;
  loadinterstitial();
}

void AdsFBInterstitialController::onDestroy() {
  adGuard([&] {
    if (interstitialAd) interstitialAd->Dispose();
    UtilsZebSdk::Log("AdsFBInterstitialController was destroyed!");
  });
}

void AdsFBInterstitialController::get_FBInterid() {
  chain(interID, idStage, AdIDs::FBInter_CustomID, AdIDs::FBInterID, AdIDs::FBInter_AllID);
}

void AdsFBInterstitialController::get_FBInterid_Exit() {
  chain(interID, idStage, AdIDs::FBInterExit_CustomID, AdIDs::FBInterExitID, AdIDs::FBInterExit_AllID);
}

void AdsFBInterstitialController::get_FBInterid_Panel() {
  chain(interID, idStage, AdIDs::FBInterPanel_CustomID, AdIDs::FBInterPanelID, AdIDs::FBInterPanel_AllID);
}

void AdsFBInterstitialController::LoadInterstitial() {
  idStage = IdChainStage::Custom;
  loadinterstitial();
}

void AdsFBInterstitialController::loadinterstitial() {
  adGuard([&] {
    if (interstitialAd) UtilsZebSdk::Log("DISPOSE");
    switch (fb_idSelector) {
      case 1: get_FBInterid_Exit(); break;
      case 2: get_FBInterid_Panel(); break;
      default: get_FBInterid(); break;
    }
    // The ad still loading for the same placement on this object, held by nothing but this
    // adapter, is asked to load again: the network drops the pending answer and starts a new
    // request, as disposing it and loading a new ad would. None of its answers has arrived
    // (every earlier load of it was dropped the same way) and its handlers are the ones a new
    // ad would get, so nothing else changes.
    if (interstitialAd && interstitialAd.use_count() == 1 && interstitialAd->isLoading() &&
        interstitialAd->placementId() == interID && interstitialAd->isRegisteredWith(gameObject())) {
      interstitialAd->LoadAd();
      return;
    }
    if (interstitialAd) interstitialAd->Dispose();
    auto next = std::make_shared<ql::ads::fan::InterstitialAd>(interID);
    next->Register(gameObject());
    if (interstitialAd && interstitialAd.use_count() == 1) {
      // Nothing but this adapter holds the disposed ad (no creative of it on screen, no answer
      // of it being delivered), so none of its callbacks can run again: its handlers, the same
      // as a new set would be, go over to the new ad instead of being built anew.
      ql::ads::fan::InterstitialAd& old = *interstitialAd;
      next->InterstitialAdDidLoad = std::move(old.InterstitialAdDidLoad);
      next->InterstitialAdDidFailWithError = std::move(old.InterstitialAdDidFailWithError);
      next->InterstitialAdWillLogImpression = std::move(old.InterstitialAdWillLogImpression);
      next->InterstitialAdDidClick = std::move(old.InterstitialAdDidClick);
      next->InterstitialAdActivityDestroyed = std::move(old.InterstitialAdActivityDestroyed);
    } else {
      ql::Ref<AdsFBInterstitialController> self(this);
      next->InterstitialAdDidLoad = [self] { self->InterstitialAdDidLoad(); };
      next->InterstitialAdDidFailWithError = [self](const std::string& e) { self->InterstitialAdDidFailWithError(e); };
      next->InterstitialAdWillLogImpression = [self] { self->InterstitialAdWillLogImpression(); };
      next->InterstitialAdDidClick = [self] { self->InterstitialAdDidClick(); };
      next->InterstitialAdActivityDestroyed = [self] { self->InterstitialAdActivityDestroyed(); };
    }
    interstitialAd = std::move(next);
    interstitialAd->LoadAd();
  });
}

void AdsFBInterstitialController::ShowInterstitial() {
  adGuard([&] {
    if (isLoaded) {
      UtilsZebSdk::Log("show fb interestitial");
      isLoaded = false;
      idStage = IdChainStage::Custom;
      interstitialAd->Show();
    }
    // Loads the next one at once; this disposes the object just shown (its creative stays).
    idStage = IdChainStage::Custom;
    loadinterstitial();
  });
}

void AdsFBInterstitialController::InterstitialAdDidLoad() {
  UtilsZebSdk::Log("Interstitial ad loaded.");
  isLoaded = true;
  idStage = IdChainStage::Custom;
}

void AdsFBInterstitialController::InterstitialAdDidFailWithError(const std::string& error) {
  isLoaded = false;
  UtilsZebSdk::Log("Interstitial ad failed to load with error:-" + interID + "-:" + error);
  if (!advanceIdChain(idStage)) return;  // all three identifiers failed
  loadinterstitial();
}

void AdsFBInterstitialController::InterstitialAdWillLogImpression() {
  UtilsZebSdk::Log("Interstitial ad logged impression.");
}

void AdsFBInterstitialController::InterstitialAdDidClick() { UtilsZebSdk::Log("Interstitial ad clicked."); }

void AdsFBInterstitialController::InterstitialAdActivityDestroyed() {
  UtilsZebSdk::Log("Interstitial activity destroyed without being closed first.");
  UtilsZebSdk::Log("Game should resume.");
}

}  // namespace quillon
