// AdsManagerMainMenu: the AdMob adapter.
#include "ads/ads_manager_main_menu.h"

#include <string_view>
#include <type_traits>
#include <utility>

#include "ads/ad_guard.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_utils.h"
#include "startup/ad_ids.h"
#include "startup/quillon_ads.h"
#include "startup/utils_zeb_sdk.h"

namespace quillon {

using ZebAdSdk::UtilsZebSdk;
namespace admob = ql::ads::admob;

std::function<void()>& AdmobNativePanelLink::setAdmobFail = quillon::sdk::stateStorage().adLayer.setAdmobFail;
std::function<bool()>& AdmobNativePanelLink::fbFail = quillon::sdk::stateStorage().adLayer.fbFail;
std::function<void()>& AdmobNativePanelLink::showGif = quillon::sdk::stateStorage().adLayer.showGif;
std::function<ql::Routine()>& AdmobNativePanelLink::ReadyToNative = quillon::sdk::stateStorage().adLayer.ReadyToNative;

ql::Instance<AdsManagerMainMenu> AdsManagerMainMenu::instance;
std::shared_ptr<admob::BannerView>& AdsManagerMainMenu::bannerView = quillon::sdk::stateStorage().adLayer.bannerView;
std::shared_ptr<admob::BannerView>& AdsManagerMainMenu::nml_bannerView =
    quillon::sdk::stateStorage().adLayer.nml_bannerView;
std::shared_ptr<admob::BannerView>& AdsManagerMainMenu::big_bannerView =
    quillon::sdk::stateStorage().adLayer.big_bannerView;
std::shared_ptr<admob::InterstitialAd>& AdsManagerMainMenu::InterstitialView =
    quillon::sdk::stateStorage().adLayer.InterstitialView;
std::shared_ptr<admob::RewardBasedVideoAd>& AdsManagerMainMenu::rewardBasedVideo =
    quillon::sdk::stateStorage().adLayer.rewardBasedVideo;
bool& AdsManagerMainMenu::IsBigBannerShowing = quillon::sdk::stateStorage().adLayer.IsBigBannerShowing;

namespace {

// Passed to attachBannerHandlers as a plain int to pick the handler set for a view.
enum BannerKind { kNormal = 0, kSmart = 1, kBig = 2 };

// An ID without a value becomes an empty string. The callers do not test for that, so the load
// request still goes out.
std::string unitOrEmpty(const NullableString& id) { return id.value_or(""); }

// Which answers of an ad object still count once it has been replaced.
enum class Delivery {
  WhileCurrent,  // load answers: dropped when the object raising them was destroyed meanwhile
  Always,        // what happens to an ad already on screen (opening, closed, rewarded)
};

// Subscribes a handler to an event the network raises on its own thread. The listener only
// hands the event over to the main thread (it touches nothing else there); the handler runs on
// the main thread, on the adapter if it still exists.
template <class Sender, class Arg, class Fn>
void onMainThread(ql::ads::SdkEvent<Arg>& event, AdsManagerMainMenu& self, const std::shared_ptr<Sender>& sender,
                  Delivery delivery, Fn fn) {
  // The listener can outlive the adapter, so it holds a checked reference instead of a raw this.
  ql::Ref<AdsManagerMainMenu> adapter(&self);
  // Held weakly because the sender owns the event and the event owns this listener: a shared_ptr
  // here would form a cycle and the ad object would never be freed.
  std::weak_ptr<Sender> weak = sender;
  event += [adapter, weak, delivery, fn](const Arg& arg) {
    // The argument is captured by copy, since the posted work runs after the network's callback
    // has returned and its reference may be gone.
    ql::postToMainThread([adapter, weak, delivery, fn, arg] {
      // Checked on the main thread at the moment of running, because the adapter may have gone
      // between the post and now.
      if (!adapter) return;
      // A replaced object can still have a load answer in the queue. Without this test, a late
      // failure of the old banner would clear the flag that the new one has just set.
      if (delivery == Delivery::WhileCurrent) {
        auto s = weak.lock();
        if (!s) return;
        // Settled at compile time: sender types without isDestroyed() get only the lifetime check
        // above. Where it exists, it also catches an object that was destroyed but is still
        // referenced elsewhere.
        if constexpr (requires { s->isDestroyed(); })
          if (s->isDestroyed()) return;
      }
      fn(*adapter, arg);
    });
  };
}

}  // namespace

// =============================================================================================
// Lifecycle

void AdsManagerMainMenu::awake() {
  // Published in awake, before start sends the first requests.
  instance = this;
  engine().dontDestroyOnLoad(gameObject());
}

// The flags are cleared before the requests because request_rewardvideo and
// Request_AdmobInterestitial return at once when theirs is set. With is_admobban_show false, the
// first normal banner loads hidden and waits for show_normal_banner.
void AdsManagerMainMenu::start() {
  is_admobban_show = false;
  check_interestitialAdmob = false;
  check_VideoAdmob = false;
  request_rewardvideo();
  request_interestitial();
  request_normal_banner();
}

admob::AdPosition AdsManagerMainMenu::smallBannerPosition() const {
  return AdsUtils::instance->GameBannerPositionObj == AdsUtils::BannerPosition::TOP ? admob::AdPosition::Top
                                                                                    : admob::AdPosition::Bottom;
}

admob::AdPosition AdsManagerMainMenu::bigBannerPosition() const {
  return AdsUtils::instance->GameBIGBannerPositionObj == AdsUtils::BIGBannerPosition::RIGHT
             ? admob::AdPosition::TopRight
             : admob::AdPosition::TopLeft;
}

void AdsManagerMainMenu::attachBannerHandlers(const std::shared_ptr<admob::BannerView>& view, int which) {
  using A = AdsManagerMainMenu;
  const auto loaded =
      which == kNormal ? &A::HandleAdLoaded : (which == kSmart ? &A::HandleSmartAdLoaded : &A::BigHandleAdLoaded);
  const auto failed = which == kNormal
                          ? &A::HandleAdFailedToLoad
                          : (which == kSmart ? &A::HandleSmartAdFailedToLoad : &A::BigHandleAdFailedToLoad);
  const auto closed = which == kBig ? &A::BigHandleAdClosed : &A::HandleAdClosed;
  const auto left = which == kBig ? &A::BigHandleAdLeftApplication : &A::HandleAdLeftApplication;
  onMainThread(view->OnAdLoaded, *this, view, Delivery::WhileCurrent,
               [loaded](A& a, const admob::EventArgs&) { (a.*loaded)(); });
  onMainThread(view->OnAdFailedToLoad, *this, view, Delivery::WhileCurrent,
               [failed](A& a, const admob::AdFailedToLoadEventArgs& e) { (a.*failed)(e.Message); });
  onMainThread(view->OnAdClosed, *this, view, Delivery::WhileCurrent,
               [closed](A& a, const admob::EventArgs&) { (a.*closed)(); });
  onMainThread(view->OnAdLeavingApplication, *this, view, Delivery::WhileCurrent,
               [left](A& a, const admob::EventArgs&) { (a.*left)(); });
}

// =============================================================================================
// Normal banner

void AdsManagerMainMenu::request_normal_banner() {
  if (!QuillonAds::AdmobFill) return;
  adGuard([&] {
    // Already loaded: show that view again and spend no new request.
    if (checknormalbanner) {
      show_normal_banner();
      return;
    }
    UtilsZebSdk::Log("request to normal banner");
    // Destroying the old view first takes it off the screen and marks it, so that onMainThread
    // drops load answers still on their way from it.
    if (nml_bannerView) nml_bannerView->Destroy();
    nml_bannerView = std::make_shared<admob::BannerView>(unitOrEmpty(AdIDs::AdmobNormalBannerID),
                                                         admob::AdSize::Banner(), smallBannerPosition());
    attachBannerHandlers(nml_bannerView, kNormal);
    nml_bannerView->LoadAd(admob::AdRequest::Builder().Build());
  });
}

// Works only once the banner has loaded. An earlier call returns before is_admobban_show is set
// and is not remembered, so the banner still arrives hidden and needs another call.
void AdsManagerMainMenu::show_normal_banner() {
  if (!QuillonAds::AdmobFill) return;
  adGuard([&] {
    if (!checknormalbanner) return;
    is_admobban_show = true;
    nml_bannerView->Show();
  });
}

void AdsManagerMainMenu::hide_normal_banner() {
  if (!QuillonAds::AdmobFill) return;
  adGuard([&] {
    // Cleared even when there is no view yet, so a banner that loads later is hidden by
    // HandleAdLoaded.
    is_admobban_show = false;
    if (nml_bannerView) nml_bannerView->Hide();
  });
}

void AdsManagerMainMenu::HandleAdLoaded() {
  adGuard([&] {
    // A loaded rewarded video is left for its own placement: a banner's answer never puts one on
    // screen (that showed a video nobody asked for, over whatever screen was open, with no
    // reward and no event).
    checknormalbanner = true;
    AdsMainManagerController::instance->is_admobbaner = true;
    if (!is_admobban_show) nml_bannerView->Hide();
    UtilsZebSdk::Log("HandleAdLoaded event received.");
  });
}

// Clearing checknormalbanner lets the next request_normal_banner build a new view. Nothing is
// retried from here.
void AdsManagerMainMenu::HandleAdFailedToLoad(const std::string& message) {
  adGuard([&] {
    checknormalbanner = false;
    AdsMainManagerController::instance->is_admobbaner = false;
    if (nml_bannerView) nml_bannerView->Hide();
    UtilsZebSdk::Log("HandleFailedToReceiveAd event received with message: " + message);
  });
}

void AdsManagerMainMenu::HandleAdClosed() { UtilsZebSdk::Log("HandleAdClosed event received"); }

void AdsManagerMainMenu::HandleAdLeftApplication() { UtilsZebSdk::Log("HandleAdLeftApplication event received"); }

// =============================================================================================
// Smart banner

void AdsManagerMainMenu::request_smart_banner() {
  if (!QuillonAds::AdmobFill) return;
  adGuard([&] {
    // Same rule as the normal banner, with its own flag: a loaded view is shown, otherwise a new
    // one replaces it.
    if (checksmartbanner) {
      showsmartbanner();
      return;
    }
    UtilsZebSdk::Log("request to smart banner");
    if (bannerView) bannerView->Destroy();
    bannerView = std::make_shared<admob::BannerView>(unitOrEmpty(AdIDs::AdmobBannerID), admob::AdSize::SmartBanner(),
                                                     smallBannerPosition());
    attachBannerHandlers(bannerView, kSmart);
    bannerView->LoadAd(admob::AdRequest::Builder().Build());
  });
}

void AdsManagerMainMenu::showsmartbanner() {
  if (!QuillonAds::AdmobFill) return;
  adGuard([&] {
    if (checksmartbanner) bannerView->Show();
  });
}

// The loaded flag is kept, so the next request_smart_banner or showsmartbanner brings the same
// view back without a new load.
void AdsManagerMainMenu::hidebanner() {
  if (!QuillonAds::AdmobFill) return;
  adGuard([&] {
    if (bannerView) bannerView->Hide();
  });
}

// Unlike HandleAdLoaded, this neither hides the view nor touches the manager's is_admobbaner flag.
void AdsManagerMainMenu::HandleSmartAdLoaded() {
  checksmartbanner = true;
  UtilsZebSdk::Log("HandleAdLoaded event received.");
}

// After an earlier success, checksmartbanner is still true, so request_smart_banner goes on
// showing the existing view instead of building one.
void AdsManagerMainMenu::HandleSmartAdFailedToLoad(const std::string& message) {
  // The smart banner's flag stays as it was.
  UtilsZebSdk::Log("HandleFailedToReceiveAd event received with message: " + message);
}

// =============================================================================================
// Big banner

void AdsManagerMainMenu::request_Big_banner(const std::string& bannerKey) {
  if (!QuillonAds::AdmobFill) return;
  adGuard([&] {
    if (checkbigbanner) {
      // The loaded banner is shown, whatever unit is asked for.
      show_Big_banner();
      return;
    }
    UtilsZebSdk::Log("request to big banner");
    if (big_bannerView) big_bannerView->Destroy();
    big_bannerView =
        std::make_shared<admob::BannerView>(bannerKey, admob::AdSize::MediumRectangle(), bigBannerPosition());
    attachBannerHandlers(big_bannerView, kBig);
    big_bannerView->LoadAd(admob::AdRequest::Builder().Build());
  });
}

// IsBigBannerShowing is set before the loaded test, so it records that the big banner was asked
// for even when there is nothing to show yet.
void AdsManagerMainMenu::show_Big_banner() {
  adGuard([&] {
    IsBigBannerShowing = true;
    if (!checkbigbanner) return;
    // The manager's banner is taken down before the big one goes up, so the two are not on screen
    // together.
    AdsMainManagerController::instance->hide_Banner();
    big_bannerView->Show();
  });
}

void AdsManagerMainMenu::hide_Big_banner() {
  adGuard([&] {
    UtilsZebSdk::Log("hide big banner");
    if (big_bannerView) big_bannerView->Hide();
  });
}

void AdsManagerMainMenu::BigHandleAdLoaded() {
  adGuard([&] {
    // Later calls to request_Big_banner now reuse this view, even when they pass a different
    // bannerKey.
    checkbigbanner = true;
    IsBigBannerShowing = true;
    AdsMainManagerController::instance->hide_Banner();
    UtilsZebSdk::Log("BigHandleAdLoaded event received.");
  });
}

void AdsManagerMainMenu::BigHandleAdFailedToLoad(const std::string& message) {
  adGuard([&] {
    checkbigbanner = false;
    AdmobNativePanelLink::setAdmobFail();
    if (AdmobNativePanelLink::fbFail())
      AdmobNativePanelLink::showGif();  // both networks failed: the panel shows a house GIF
    else startRoutine(AdmobNativePanelLink::ReadyToNative());
    UtilsZebSdk::Log("BigHandleFailedToReceiveAd event received with message: " + message);
  });
}

void AdsManagerMainMenu::BigHandleAdClosed() { UtilsZebSdk::Log("BigHandleAdClosed event received"); }

void AdsManagerMainMenu::BigHandleAdLeftApplication() { UtilsZebSdk::Log("BigHandleAdLeftApplication event received"); }

// =============================================================================================
// Interstitial

void AdsManagerMainMenu::request_interestitial() {
  if (!QuillonAds::AdmobFill) return;
  adGuard([&] {
    idStage = IdChainStage::Last;
    Request_AdmobInterestitial();
  });
}

void AdsManagerMainMenu::Request_AdmobInterestitial() {
  if (!QuillonAds::AdmobFill) return;
  adGuard([&] {
    if (check_interestitialAdmob) return;  // one is already loaded
    const NullableString& unit =
        pickIdChain(idStage, AdIDs::AdmobInter_CustomID, AdIDs::AdmobInter_HighID, AdIDs::AdmobInterID);
    const std::string_view unitId = unit ? std::string_view(*unit) : std::string_view();
    // The interstitial still loading for the same unit, held by nothing but this adapter (no
    // creative of it on screen), is asked to load again: the network drops the pending answer
    // and starts a new request, as destroying it and loading a new object would. No answer of
    // that object has arrived yet (every earlier load of it was dropped the same way), so none
    // of its events is on its way, and its four handlers are the ones a new object would get.
    if (InterstitialView && InterstitialView.use_count() == 1 && InterstitialView->isLoading() &&
        !InterstitialView->isDestroyed() && InterstitialView->adUnitId() == unitId) {
      InterstitialView->LoadAd(admob::AdRequest::Builder().Build());
      return;
    }
    if (InterstitialView) InterstitialView->Destroy();
    InterstitialView = std::make_shared<admob::InterstitialAd>(unitOrEmpty(unit));
    using A = AdsManagerMainMenu;
    onMainThread(InterstitialView->OnAdClosed, *this, InterstitialView, Delivery::Always,
                 [](A& a, const admob::EventArgs&) { a.Interstitial_HandleAdClosed(); });
    onMainThread(InterstitialView->OnAdFailedToLoad, *this, InterstitialView, Delivery::WhileCurrent,
                 [](A& a, const admob::AdFailedToLoadEventArgs& e) { a.Interstitial_HandleAdFailedToLoad(e.Message); });
    onMainThread(InterstitialView->OnAdLoaded, *this, InterstitialView, Delivery::WhileCurrent,
                 [](A& a, const admob::EventArgs&) { a.Interstitial_HandleAdLoaded(); });
    onMainThread(InterstitialView->OnAdOpening, *this, InterstitialView, Delivery::Always,
                 [](A& a, const admob::EventArgs&) { a.Interstitial_HandleAdOpening(); });
    InterstitialView->LoadAd(admob::AdRequest::Builder().Build());
  });
}

void AdsManagerMainMenu::show_interestitial() {
  adGuard([&] {
    UtilsZebSdk::Log("show Admob interestitial");
    if (!check_interestitialAdmob) return;
    InterstitialView->Show();
    // Must be cleared before the request below, which would otherwise take the shown ad for a
    // loaded one and return without loading.
    check_interestitialAdmob = false;
    // Loads the next one at once (this replaces the object just shown; its creative stays).
    request_interestitial();
  });
}

void AdsManagerMainMenu::Interstitial_HandleAdLoaded() {
  check_interestitialAdmob = true;
  UtilsZebSdk::Log("Interstitial_HandleAdLoaded event received.");
}

void AdsManagerMainMenu::Interstitial_HandleAdFailedToLoad(const std::string& /*message*/) {
  adGuard([&] {
    check_interestitialAdmob = false;
    if (advanceIdChain(idStage)) Request_AdmobInterestitial();
  });
}

void AdsManagerMainMenu::Interstitial_HandleAdOpening() {
  check_interestitialAdmob = false;
  UtilsZebSdk::Log("Interestital_HandleAdClosing event received");
}

void AdsManagerMainMenu::Interstitial_HandleAdClosed() {
  UtilsZebSdk::Log("Interstitial_HandleAdClosed event received");
}

void AdsManagerMainMenu::Interstitial_HandleAdLeftApplication() {
  UtilsZebSdk::Log("Interstitial_HandleAdLeftApplication event received");
}

// =============================================================================================
// Rewarded video

void AdsManagerMainMenu::request_rewardvideo() {
  if (!QuillonAds::AdmobFill) return;
  adGuard([&] {
    if (check_VideoAdmob) return;
    rewardBasedVideo = admob::RewardBasedVideoAd::Instance();
    if (!rewardHandlersAdded_) {
      rewardHandlersAdded_ = true;
      using A = AdsManagerMainMenu;
      onMainThread(rewardBasedVideo->OnAdLoaded, *this, rewardBasedVideo, Delivery::Always,
                   [](A& a, const admob::EventArgs&) { a.HandleRewardBasedVideoLoaded(); });
      onMainThread(
          rewardBasedVideo->OnAdFailedToLoad, *this, rewardBasedVideo, Delivery::Always,
          [](A& a, const admob::AdFailedToLoadEventArgs& e) { a.HandleRewardBasedVideoFailedToLoad(e.Message); });
      onMainThread(rewardBasedVideo->OnAdOpening, *this, rewardBasedVideo, Delivery::Always,
                   [](A& a, const admob::EventArgs&) { a.HandleRewardBasedVideoOpened(); });
      onMainThread(rewardBasedVideo->OnAdRewarded, *this, rewardBasedVideo, Delivery::Always,
                   [](A& a, const admob::Reward& r) { a.HandleRewardBasedVideoRewarded(r); });
    }
    rewardBasedVideo->LoadAd(admob::AdRequest::Builder().Build(), unitOrEmpty(AdIDs::AdmobVideoID));
  });
}

void AdsManagerMainMenu::showrewardvideo() {
  if (!QuillonAds::AdmobFill) return;
  adGuard([&] {
    auto video = admob::RewardBasedVideoAd::Instance();
    // Asks the network object itself, not check_VideoAdmob, whether a video is ready. With none
    // ready the call does nothing and starts no load.
    if (!video->IsLoaded()) return;
    video->Show();
    // The video is used up; left true, the flag would make request_rewardvideo skip the next load.
    // The next video is not requested here, unlike with interstitials.
    check_VideoAdmob = false;
  });
}

bool AdsManagerMainMenu::getisrewardvideoavailable() {
  // The trailing false is the answer adGuard gives when the query itself fails, so callers then
  // see no video available.
  return adGuard([&] { return admob::RewardBasedVideoAd::Instance()->IsLoaded(); }, false);
}

void AdsManagerMainMenu::HandleRewardBasedVideoLoaded() {
  UtilsZebSdk::Log("onvideo load");
  // Only while the network still holds it: the normal banner's loaded handler may have shown
  // this video before its own loaded event got here, and a flag set then would stay true with
  // nothing loaded, stopping every later request.
  check_VideoAdmob = admob::RewardBasedVideoAd::Instance()->IsLoaded();
}

// Leaves the way open for a later request_rewardvideo but does not retry by itself.
void AdsManagerMainMenu::HandleRewardBasedVideoFailedToLoad(const std::string& /*message*/) {
  UtilsZebSdk::Log("onvideo failedtoload");
  check_VideoAdmob = false;
}

void AdsManagerMainMenu::HandleRewardBasedVideoOpened() { UtilsZebSdk::Log("onvideo adopened"); }

// The only place in the adapter that grants a reward; opening a video just logs. The network's
// reward type and amount are ignored, and the manager's give_Reward takes over.
void AdsManagerMainMenu::HandleRewardBasedVideoRewarded(const admob::Reward& /*reward*/) {
  adGuard([&] {
    UtilsZebSdk::Log("onvideo give reward");
    AdsMainManagerController::instance->give_Reward();
  });
}

}  // namespace quillon
