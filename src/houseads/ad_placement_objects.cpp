// The ad placement objects.
#include "houseads/ad_placement_objects.h"

#include "ads/ad_calling_helper.h"
#include "ads/ad_guard.h"
#include "ads/ad_load_warning.h"
#include "ads/ads_fb_interstitial_controller.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "houseads/full_inster_image_controller.h"
#include "houseads/native_ad_test.h"
#include "platform/android.h"
#include "platform/runtime.h"
#include "platform/web.h"
#include "sdk/state.h"

namespace quillon {

// A reference into the shared SDK state, not a variable of its own. The level and gameplay objects
// write to it as well as the main menu.
bool& MainMenuPrefab::mainmenufirst = quillon::sdk::stateStorage().houseAds.mainmenufirst;

bool AdPlacementObject::online() { return ql::internetReachability() != ql::Reachability::NotReachable; }

// The flag keeps repeated calls from adding a second handler. The handler holds a Ref and checks
// it, so an event arriving after the object is gone does nothing. Passing this as the owner is
// what lets onDisable remove the subscription.
void AdPlacementObject::subscribeCrossbtn() {
  if (subscribed_) return;
  subscribed_ = true;
  ql::Ref<AdPlacementObject> self(this);
  AdsMainManagerController::crossbtn.subscribe(
      [self](ql::Object*, const AdEventArgs&) {
        if (AdPlacementObject* o = self.get()) o->OnCrossBtn_loadBanner();
      },
      this);
}

void AdPlacementObject::onDisable() {
  AdsMainManagerController::crossbtn.unsubscribeOwner(this);
  subscribed_ = false;
}

// Connectivity is checked again because it may have changed since start. The banner is left alone
// while is_nativebanercheck is set; otherwise the subclass decides which banner to load.
void AdPlacementObject::OnCrossBtn_loadBanner() {
  if (!online()) return;
  adGuard([&] {
    if (!AdsMainManagerController::instance->is_nativebanercheck) loadBanner();
  });
}

void MainMenuPrefab::awake() { bind("adaggain", &MainMenuPrefab::adaggain); }

void MainMenuPrefab::start() {
  if (!online()) return;
  adGuard([&] {
    NativeAdTest::native_Start = true;
    FullInster_ImageController::isLoadingScene = false;
    AdCallingHelper::HideBigBanner();
    AdsMainManagerController::instance->hide_Banner();
    AdsMainManagerController::instance->hide_Banner();
    subscribeCrossbtn();
    engine().setTimeScale(1);
    // The first menu entry of a run skips this block and shows no ad warning. Later entries,
    // including a return from a level, go through it.
    if (!mainmenufirst) {
      AdsFBInterstitialController::instance->fb_idSelector = 0;
      AdsManagerMainMenu::instance->hidebanner();
      AdsManagerMainMenu::IsBigBannerShowing = false;
      AdLoadWarning::Instance().CallAdWarning(AdsMainManagerController::AdType::SELECTION);
    }
    AdsMainManagerController::instance->Load_Banner_Ad();
    // Must stay after the check above, or the first entry would be treated as a later one.
    mainmenufirst = false;
  });
}

void MainMenuPrefab::loadBanner() { AdsMainManagerController::instance->Load_Banner_Ad(); }

void LevelPlayerPrefab::start() {
  if (!online()) return;
  adGuard([&] {
    AdsFBInterstitialController::instance->fb_idSelector = 0;
    subscribeCrossbtn();
    engine().setTimeScale(1);
    // Cleared here too, so a menu opened after a level counts as a later entry even if no menu
    // came first.
    MainMenuPrefab::mainmenufirst = false;
    AdsManagerMainMenu::IsBigBannerShowing = false;
    AdLoadWarning::Instance().CallAdWarning(AdsMainManagerController::AdType::GP);
  });
}

void LevelPlayerPrefab::loadBanner() { AdsMainManagerController::instance->Load_Banner_Ad(); }

void GameplayPrefab::start() {
  if (!online()) return;
  adGuard([&] {
    subscribeCrossbtn();
    engine().setTimeScale(1);
    MainMenuPrefab::mainmenufirst = false;
    AdsFBInterstitialController::instance->fb_idSelector = 2;
    // Only Android swaps the current banners for the smart banner at start. Other platforms just
    // get the subscription, time scale and selector above.
    if (ql::android::isAndroid()) {
      AdCallingHelper::HideBigBanner();
      AdsMainManagerController::instance->hide_Banner();
      AdsMainManagerController::instance->hide_Banner();
      AdsManagerMainMenu::instance->request_smart_banner();
    }
  });
}

// Requests the same smart banner as start, where the other two screens use Load_Banner_Ad, and
// does so without the Android check.
void GameplayPrefab::loadBanner() { AdsManagerMainMenu::instance->request_smart_banner(); }

}  // namespace quillon
