// The mediation manager: state, events, order lookup, interstitial dispatcher and placements,
// splash interstitial, house interstitial fallback, native priority, banner mediation and
// rewarded-video mediation.
#include "ads/ads_main_manager_controller.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "ads/ad_guard.h"
#include "ads/ads_fb_banner_controller.h"
#include "ads/ads_fb_interstitial_controller.h"
#include "ads/ads_fb_reward_video_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "ads/ads_unity_ads_controller.h"
#include "ads/unity_banner.h"
#include "common/game_keys.h"
#include "platform/analytics.h"
#include "startup/quillon_ads.h"
#include "startup/utils_zeb_sdk.h"

namespace quillon {

namespace {
constexpr const char* kNoNameFound = "no_namefound";
constexpr int kOrderedPasses = 3;

}  // namespace

// =============================================================================================
// The adapters as the mediation sees them: one question or request each, through the adapters'
// published instances (an absent one raises MissingObjectError, which the guards turn into
// "Ads Not Initialized").

namespace {
namespace mediation {
AdsManagerMainMenu& admob() { return AdsManagerMainMenu::instance.checked(); }
AdsFBInterstitialController& fbInter() { return AdsFBInterstitialController::instance.checked(); }
AdsFB_BannerController& fbBanner() { return AdsFB_BannerController::instance.checked(); }
AdsFB_RewardVideoController& fbVideo() { return AdsFB_RewardVideoController::instance.checked(); }
AdsUnityAdsController& unity() { return AdsUnityAdsController::instance.checked(); }
UnityBanner& unityBanner() { return UnityBanner::BannerAds_ins.checked(); }

bool admobInterstitialLoaded() { return admob().check_interestitialAdmob; }
void admobRequestInterstitial() { admob().request_interestitial(); }
void admobShowInterstitial() { admob().show_interestitial(); }
bool fbInterstitialLoaded() { return fbInter().isLoaded; }
void fbLoadInterstitial() { fbInter().LoadInterstitial(); }
void fbShowInterstitial() { fbInter().ShowInterstitial(); }
bool unityInterstitialReady() { return unity().is_unityadready(); }
void unityShowInterstitial() { unity().show_interestAd(); }

bool admobNormalBannerShowing() { return admob().is_admobban_show; }
void admobRequestNormalBanner() { admob().request_normal_banner(); }
void admobShowNormalBanner() { admob().show_normal_banner(); }
void admobHideNormalBanner() { admob().hide_normal_banner(); }
void admobHideSmartBanner() { admob().hidebanner(); }
bool fbBannerShowing() { return fbBanner().is_fb_bannershow; }
void fbLoadBanner() { fbBanner().loadbanner(); }
void fbShowBanner() { fbBanner().showBanner(); }
void fbDestroyBanner() { fbBanner().DestroyBanner(); }
void unityLoadBanner() { unityBanner().LoadBanner(); }
void unityShowBanner() { unityBanner().ShowUnityBanner(); }

bool admobVideoLoaded() { return admob().check_VideoAdmob; }
void admobRequestVideo() { admob().request_rewardvideo(); }
void admobShowVideo() { admob().showrewardvideo(); }
bool fbVideoLoaded() { return fbVideo().isLoaded; }
void fbLoadVideo() { fbVideo().LoadRewardedVideo(); }
void fbShowVideo() { fbVideo().ShowRewardedVideo(); }
bool unityVideoReady() { return unity().is_unityrewardvideo_Available(); }
void unityShowVideo() { unity().ShowRewardedAd(); }
}  // namespace mediation

// One network's turn: when its ad is ready the ad analytics event is reported and the ad shown
// (true); otherwise the network is asked to load one, where it loads on request (false).
template <class Ready>
bool showOrLoad(Ready ready, void (*load)(), std::string_view event, void (*show)()) {
  if (!ready()) {
    if (load) load();
    return false;
  }
  AdsMainManagerController::reportAdEvent(event);
  show();
  return true;
}

// What the mediation does with each network for each kind of ad: whether one is ready, how to
// ask for one (none: the network loads by itself), how to show it, the event reported when it
// shows and the debug line of the turn. A placement's order list names networks by the strings
// "admob", "fb" and "unityad"; a pair the list may not name (Unity's banner) is only reached
// through its own call.
enum class AdFormat { Interstitial, Banner, Video };

struct NetworkAds {
  std::string_view network;
  AdFormat format;
  bool (*ready)(const AdsMainManagerController&);
  void (*load)();
  void (*show)();
  const char* shownEvent;
  const char* turnLine;   // debug line of the turn (nullptr: none)
  const char* orderLine;  // debug line when the order list picks it (nullptr: none)
  bool inOrderList;
};

using MM = AdsMainManagerController;
constexpr NetworkAds kNetworkAds[] = {
    {"admob", AdFormat::Interstitial, [](const MM&) { return mediation::admobInterstitialLoaded(); },
     mediation::admobRequestInterstitial, mediation::admobShowInterstitial, "ADShow Admob",
     "Admob Func Called . . . . .", nullptr, true},
    {"fb", AdFormat::Interstitial, [](const MM&) { return mediation::fbInterstitialLoaded(); },
     mediation::fbLoadInterstitial, mediation::fbShowInterstitial, "ADShow Facebook", "facebook Func Called . . . . .",
     nullptr, true},
    {"unityad", AdFormat::Interstitial, [](const MM&) { return mediation::unityInterstitialReady(); }, nullptr,
     mediation::unityShowInterstitial, "ADShow UnityAD", "unity Func Called . . . . .", nullptr, true},
    {"admob", AdFormat::Banner, [](const MM& m) { return m.is_admobbaner; }, mediation::admobRequestNormalBanner,
     mediation::admobShowNormalBanner, "ADShow Banner Admob", "admob banner called", "show admob network", true},
    {"fb", AdFormat::Banner, [](const MM& m) { return m.is_facebookbaner; }, mediation::fbLoadBanner,
     mediation::fbShowBanner, "ADShow Banner Facebook", "fb banner called", nullptr, true},
    {"unityad", AdFormat::Banner, [](const MM& m) { return m.is_unitybanner; }, mediation::unityLoadBanner,
     mediation::unityShowBanner, "ADShow Banner unity", "unity banner", nullptr, false},
    {"admob", AdFormat::Video, [](const MM&) { return mediation::admobVideoLoaded(); }, mediation::admobRequestVideo,
     mediation::admobShowVideo, "RewardVideo Admob", nullptr, nullptr, true},
    {"fb", AdFormat::Video, [](const MM&) { return mediation::fbVideoLoaded(); }, mediation::fbLoadVideo,
     mediation::fbShowVideo, "RewardVideo Facebook", nullptr, nullptr, true},
    {"unityad", AdFormat::Video, [](const MM&) { return mediation::unityVideoReady(); }, nullptr,
     mediation::unityShowVideo, "RewardVideo Unity", nullptr, nullptr, true},
};

const NetworkAds& networkAds(std::string_view network, AdFormat format) {
  for (const NetworkAds& n : kNetworkAds)
    if (n.network == network && n.format == format) return n;
  throw std::logic_error("no such network and format in the mediation's table");
}

// A network's turn as the table describes it: shown when ready, else asked to load.
bool showTurn(const AdsMainManagerController& mm, const NetworkAds& n) {
  return showOrLoad([&] { return n.ready(mm); }, n.load, n.shownEvent, n.show);
}

// The same with its debug line, inside the ad guard (a network's own call).
bool networkTurn(const AdsMainManagerController& mm, const NetworkAds& n) {
  return adGuard(
      [&] {
        if (n.turnLine) UtilsZebSdk::Log(n.turnLine);
        return showTurn(mm, n);
      },
      false);
}

// The turn of the network an order list names for a format; false for a name it may not use.
bool orderedTurn(const AdsMainManagerController& mm, const std::string& network, AdFormat format) {
  return adGuard(
      [&] {
        for (const NetworkAds& n : kNetworkAds) {
          if (n.network != network || n.format != format || !n.inOrderList) continue;
          if (n.orderLine) UtilsZebSdk::Log(n.orderLine);
          return networkTurn(mm, n);
        }
        return false;
      },
      false);
}

// The interstitial turn of each name the dispatcher knows; nullptr for any other name.
const NetworkAds* interstitialTurnFor(std::string_view network) {
  for (const NetworkAds& n : kNetworkAds)
    if (n.format == AdFormat::Interstitial && n.inOrderList && n.network == network) return &n;
  return nullptr;
}

// One placement's order as a walk sees it, built by a single scan of the order list: the record
// at each position (the first one the list holds for it, as get_adnetworkname finds it), from
// position 0 up to the first position without one, each with the interstitial turn its name
// selects. Nothing is copied or allocated; the list must not change while the table is used
// (nothing a network turn calls touches it).
class PlacementOrder {
 public:
  explicit PlacementOrder(int mp_id) : mp_id_(mp_id) {
    for (const ADNetwork& n : QuillonAds::ni.idnetowrk.adnetwork)
      if (n.mp_id == mp_id && n.netowrk_adorder >= 0 && n.netowrk_adorder < kHeld && !names_[n.netowrk_adorder])
        names_[n.netowrk_adorder] = &n.network_adname;
    // get_adnetworkname's "not found" answer ends the walk, even when a record holds that text.
    while (size_ < kHeld && names_[size_] && *names_[size_] != kNoNameFound) {
      turns_[size_] = interstitialTurnFor(*names_[size_]);
      ++size_;
    }
    if (size_ == kHeld) {
      // A longer order than the table holds (no configuration has one): the positions past it
      // are looked up one by one, as the list holds them.
      for (;;) {
        const std::string* name = find(size_);
        if (!name || *name == kNoNameFound) break;
        overflow_.push_back(interstitialTurnFor(*name));
        ++size_;
      }
    }
  }
  int size() const { return size_; }
  const NetworkAds* turn(int order) const {
    return order < kHeld ? turns_[order] : overflow_[static_cast<std::size_t>(order - kHeld)];
  }

 private:
  static constexpr int kHeld = 16;
  const std::string* find(int order) const {
    for (const ADNetwork& n : QuillonAds::ni.idnetowrk.adnetwork)
      if (n.mp_id == mp_id_ && n.netowrk_adorder == order) return &n.network_adname;
    return nullptr;
  }
  int mp_id_;
  int size_ = 0;
  const std::string* names_[kHeld] = {};
  const NetworkAds* turns_[kHeld] = {};
  std::vector<const NetworkAds*> overflow_;
};

// The first two turns of the fixed video order: the Audience Network (a load starts when it
// has none), then Unity Ads. True when one showed.
bool fbThenUnityVideo(const AdsMainManagerController& mm) {
  return showTurn(mm, networkAds("fb", AdFormat::Video)) || showTurn(mm, networkAds("unityad", AdFormat::Video));
}
}  // namespace

ql::Instance<AdsMainManagerController> AdsMainManagerController::instance;
AdEvent& AdsMainManagerController::crossbtn = quillon::sdk::stateStorage().adLayer.crossbtn;
AdEvent& AdsMainManagerController::videocomplete = quillon::sdk::stateStorage().adLayer.videocomplete;
std::function<int()>& HouseAdStock::gifCount = quillon::sdk::stateStorage().adLayer.gifCount;
std::function<bool()>& HouseAdStock::fullScreenFirstAvailable =
    quillon::sdk::stateStorage().adLayer.fullScreenFirstAvailable;

// =============================================================================================
// Names

const char* AdsMainManagerController::adTypeName(AdType type) {
  switch (type) {
    case AdType::SELECTION: return "SELECTION";
    case AdType::GP: return "GP";
    case AdType::EXIT: return "EXIT";
  }
  return "?";
}

const char* adPlacementName(int mp_id) {
  static const char* const kNames[] = {"selection",      "gameplay",      "exit",         "banner", "rewarded video",
                                       "native loading", "native splash", "native panel", "splash"};
  return mp_id >= 0 && mp_id < 9 ? kNames[mp_id] : "unknown";
}

// =============================================================================================
// Lifecycle

void AdsMainManagerController::awake() {
  instance = this;
  engine().dontDestroyOnLoad(gameObject());
}

void AdsMainManagerController::start() {
  is_admobbaner = false;
  is_facebookbaner = false;
  is_unitybanner = false;
  is_nativebanercheck = false;
  is_banner = false;
  is_mpbaner = false;
}

void AdsMainManagerController::onDestroy() {
  if (instance.get() == this) instance = nullptr;
}

// =============================================================================================
// Analytics and order lookup

void AdsMainManagerController::reportAdEvent(std::string_view name) {
  if (ql::analytics::facebookIsInitialized()) ql::analytics::facebookEvent(name, 1.0);
  ql::analytics::flurryEvent(name);
}

std::string AdsMainManagerController::get_adnetworkname(int mp_id, int order) {
  return adGuard(
      [&]() -> std::string {
        for (const ADNetwork& n : QuillonAds::ni.idnetowrk.adnetwork)
          if (n.mp_id == mp_id && n.netowrk_adorder == order) return n.network_adname;
        return kNoNameFound;
      },
      std::string(kNoNameFound));
}

// =============================================================================================
// Interstitial dispatcher

bool AdsMainManagerController::show_ADnetworks(const std::string& adnetwork_Name) {
  return orderedTurn(*this, adnetwork_Name, AdFormat::Interstitial);
}

bool AdsMainManagerController::show_netowrkAdmob() {
  return networkTurn(*this, networkAds("admob", AdFormat::Interstitial));
}
bool AdsMainManagerController::show_netowrkFB() { return networkTurn(*this, networkAds("fb", AdFormat::Interstitial)); }
bool AdsMainManagerController::show_netowrkUnityAd() {
  return networkTurn(*this, networkAds("unityad", AdFormat::Interstitial));
}

// =============================================================================================
// Interstitial placements

void AdsMainManagerController::Load_Instertitial_Selection_Ad() {
  adGuard([&] {
    if (QuillonAds::Ad_RoundRobin) roundRobinInterstitial(AdType::SELECTION);
    else orderedInterstitial(AdPlacement::kSelection);
  });
}

void AdsMainManagerController::Load_Instertitial_GP_Ad() {
  adGuard([&] {
    if (QuillonAds::Ad_RoundRobin) roundRobinInterstitial(AdType::GP);
    else orderedInterstitial(AdPlacement::kGameplay);
  });
}

void AdsMainManagerController::Load_Instertitial() {
  adGuard([&] {
    if (QuillonAds::Ad_RoundRobin) roundRobinInterstitial(AdType::EXIT);
    else orderedInterstitial(AdPlacement::kExit);
  });
}

// Walks the placement's order up to three times; the first network that shows ends the call.
// Returns true when something showed.
bool AdsMainManagerController::walkOrder(int mp_id) {
  const PlacementOrder order(mp_id);
  for (int pass = 0; pass < kOrderedPasses && order.size() > 0; ++pass)
    for (int i = 0; i < order.size(); ++i) {
      // The turn show_ADnetworks(name) takes for that name; an unknown name does not show.
      const NetworkAds* turn = order.turn(i);
      if (turn && networkTurn(*this, *turn)) return true;
    }
  return false;
}

void AdsMainManagerController::orderedInterstitial(int mp_id) {
  if (!walkOrder(mp_id)) Load_BuitinInstertitial_real();
}

void AdsMainManagerController::Load_Splash_Ad() { walkOrder(AdPlacement::kSplash); }

// Round robin. Slots 0 to 2 are the networks of the slot table; slots 3 to 5, which the table
// leaves without a network, count as failed attempts and advance like any failed slot. Every
// step that does not end the call adds one failed attempt, and reaching total_attempt runs the
// house fallback and ends the call, so a call makes at most total_attempt steps.
void AdsMainManagerController::roundRobinInterstitial(AdType type) {
  for (;;) {
    const int slot = count_Network % total_AdNetwork;
    RoundRobinStep step = RoundRobinStep::None;
    if (slot == 0) step = RoundRobinStep::FB;
    else if (slot == 1) step = type == AdType::EXIT ? RoundRobinStep::None : RoundRobinStep::Unity;
    else if (slot == 2) step = type == AdType::EXIT ? RoundRobinStep::Unity : RoundRobinStep::Admob;
    ++count_Network;
    if (roundRobinSlot(step)) return;
    if (countFailedAttempt()) return;
  }
}

bool AdsMainManagerController::roundRobinSlot(RoundRobinStep step) {
  switch (step) {
    case RoundRobinStep::FB:
      if (!showTurn(*this, networkAds("fb", AdFormat::Interstitial))) return false;
      max_attempt = 0;
      return true;
    case RoundRobinStep::Unity: return showTurn(*this, networkAds("unityad", AdFormat::Interstitial));
    case RoundRobinStep::Admob:
      if (!showTurn(*this, networkAds("admob", AdFormat::Interstitial))) return false;
      max_attempt = 0;
      return true;
    case RoundRobinStep::None: return false;
  }
  return false;
}

bool AdsMainManagerController::countFailedAttempt() {
  ++max_attempt;
  if (max_attempt < total_attempt) return false;
  max_attempt = 0;
  Load_BuitinInstertitial_real();
  return true;
}

// =============================================================================================
// House interstitial fallback
//
// One cycle offers the GIF ad (step 0), then the full-screen image (step 1); the call after the
// image step (lastattempt 2) only reports "ADShow Not AT ALL", as every call at that step does,
// and starts the cycle over: the next call offers the GIF again. So when every network keeps
// failing the player meets at most two house ads in a row, and the house ads come back once the
// cycle has rested one call. countlastattempt counts the steps taken and wraps at
// lasttotalattempt (a GIF step that finds no GIF at the wrap ends the call without the image).

void AdsMainManagerController::Load_BuitinInstertitial_real() {
  adGuard([&] {
    UtilsZebSdk::Log("static fullscreen AD");
    reportAdEvent("ADShow Not AT ALL");
    if (lastattempt >= 2) {
      lastattempt = 0;
      return;
    }
    bool shown = false;
    if (lastattempt == 0) {
      lastattempt = 1;
      ++countlastattempt;
      if (!QuillonAds::arlistgif.empty() && houseGifCount() > 0) {
        reportAdEvent("ADShow Gif");
        hide_Banner();
        ql::engine().loadSceneAdditive(quillon::kGifHouseAdScene);
        shown = true;
      } else if (countlastattempt == lasttotalattempt) {
        countlastattempt = 0;
        return;
      }
    }
    if (!shown && lastattempt == 1) {
      lastattempt = 2;
      ++countlastattempt;
      if (!QuillonAds::arlistfullinster.empty() && houseFullScreenAvailable()) {
        reportAdEvent("ADShow fullscreen");
        hide_Banner();
        ql::engine().loadSceneAdditive(quillon::kFullScreenHouseAdScene);
      }
    }
    if (countlastattempt == lasttotalattempt) countlastattempt = 0;
  });
}

bool AdsMainManagerController::Load_BuitinInstertitial() { return false; }

int AdsMainManagerController::houseGifCount() {
  if (!HouseAdStock::gifCount) throw ql::MissingObjectError("MyGifHandler.instance");
  return HouseAdStock::gifCount();
}

bool AdsMainManagerController::houseFullScreenAvailable() {
  if (!HouseAdStock::fullScreenFirstAvailable) throw ql::MissingObjectError("FuLLInster_ImageSaver.instance");
  return HouseAdStock::fullScreenFirstAvailable();
}

// =============================================================================================
// Native priority and the house-ad close event

std::string AdsMainManagerController::Get_Native_Priority(const std::string& tag) {
  return adGuard(
      [&] {
        UtilsZebSdk::Log("********************************** tag " + tag);
        int mp_id = AdPlacement::kNativeLoading;
        if (tag == "Splash") mp_id = AdPlacement::kNativeSplash;
        else if (tag == "Panal") mp_id = AdPlacement::kNativePanel;
        std::string result = get_adnetworkname(mp_id, 0);
        UtilsZebSdk::Log("**********************************" + result);
        return result;
      },
      std::string());
}

void AdsMainManagerController::raise_fullinster_crossbtn_Event() { crossbtn.raise(nullptr); }

// =============================================================================================
// Banner mediation

void AdsMainManagerController::Load_Banner_Ad() {
  // The "already showing" check reads both adapters; it sits inside the guard so a missing
  // adapter ends the call with the usual error line instead of escaping to the caller.
  adGuard([&] {
    if (mediation::admobNormalBannerShowing() || mediation::fbBannerShowing()) return;
    UtilsZebSdk::Log("No Banner Showing Calling Banner");
    reportAdEvent("First Banner");
    if (!QuillonAds::BannerAd_RoundRobin) {
      for (int order = 0;; ++order) {
        const std::string name = get_adnetworkname(AdPlacement::kBanner, order);
        if (name == kNoNameFound) break;
        if (show_bannerNetworks(name)) return;
      }
      Load_Buitin_Banner();
      return;
    }
    roundRobinBanner();
  });
}

// Round-robin banner. ban_attempt is the turn:
//   Admob           show AdMob's loaded banner (the turn stays), or request one (AdmobRequested).
//   AdmobRequested  the request has had one call to land: show it and go back to Admob, or give
//                   the turn to the Audience Network (Fb) in the same call.
//   Fb              show the Audience Network's loaded banner and go back to Admob, or load one
//                   (FbLoading).
//   FbLoading       the load has had one call to land: show it and go back to Admob, or go back
//                   to Admob in the same call (which requests again).
// So a banner that loads late is still shown, neither network is asked twice in a row without
// the other being tried, and every call runs at most two turns.
void AdsMainManagerController::roundRobinBanner() {
  auto showAdmob = [&] {
    reportAdEvent("ADShow Banner Admob");
    mediation::admobShowNormalBanner();
  };
  auto showFb = [&] {
    reportAdEvent("ADShow Banner Facebook");
    mediation::fbShowBanner();
  };
  if (ban_attempt == BannerTurn::AdmobRequested) {
    if (is_admobbaner) {
      showAdmob();
      ban_attempt = BannerTurn::Admob;
      return;
    }
    ban_attempt = BannerTurn::Fb;
  } else if (ban_attempt == BannerTurn::FbLoading) {
    if (is_facebookbaner) {
      showFb();
      ban_attempt = BannerTurn::Admob;
      return;
    }
    ban_attempt = BannerTurn::Admob;
  }
  if (ban_attempt == BannerTurn::Admob) {
    if (is_admobbaner) {
      showAdmob();
    } else {
      mediation::admobRequestNormalBanner();
      ban_attempt = BannerTurn::AdmobRequested;
    }
  } else if (ban_attempt == BannerTurn::Fb) {
    if (is_facebookbaner) {
      showFb();
      ban_attempt = BannerTurn::Admob;
    } else {
      ban_attempt = BannerTurn::FbLoading;
      mediation::fbLoadBanner();
    }
  }
}

bool AdsMainManagerController::show_bannerNetworks(const std::string& adnetwork_Name) {
  return orderedTurn(*this, adnetwork_Name, AdFormat::Banner);
}

bool AdsMainManagerController::show_netowrk_banner_Admob() {
  return networkTurn(*this, networkAds("admob", AdFormat::Banner));
}
bool AdsMainManagerController::show_netowrk_banner_FB() {
  return networkTurn(*this, networkAds("fb", AdFormat::Banner));
}
bool AdsMainManagerController::show_netowrk_banner_Unity() {
  return networkTurn(*this, networkAds("unityad", AdFormat::Banner));
}

bool AdsMainManagerController::show_netowrk_banner_Mopub() { return false; }

void AdsMainManagerController::Load_Buitin_Banner() {
  adGuard([] {
    if (!QuillonAds::AD_DisableStartApp) reportAdEvent("NotATALL Banner");
  });
}

void AdsMainManagerController::hide_Banner() {
  adGuard([&] {
    mediation::admobHideNormalBanner();
    mediation::admobHideSmartBanner();
    if (is_facebookbaner && mediation::fbBannerShowing()) {
      // A fresh banner loads while hidden, ready for the next Load_Banner_Ad().
      mediation::fbDestroyBanner();
      mediation::fbLoadBanner();
    }
  });
}

// =============================================================================================
// Rewarded-video mediation

void AdsMainManagerController::loadReward_VideoAd() {
  adGuard([&] {
    reportAdEvent("First RewardVideo Call");
    if (!QuillonAds::VideoAd_RoundRobin) {
      for (int order = 0;; ++order) {
        const std::string name = get_adnetworkname(AdPlacement::kRewardedVideo, order);
        if (name == kNoNameFound) break;
        if (show_VideoNetworks(name)) return;
      }
      Load_BuiltinVideo();
      return;
    }
    if (fbThenUnityVideo(*this)) return;
    showTurn(*this, networkAds("admob", AdFormat::Video));
  });
}

void AdsMainManagerController::Load_RewardedVideoAd() {
  adGuard([&] {
    removeall_rewardevent();
    reportAdEvent("First RewardVideo Call");
    if (fbThenUnityVideo(*this)) return;
    // AdMob is asked to show even when its flag says nothing loaded (it shows only a video the
    // SDK holds), and nothing is requested here: Request_RewardedVideoAd does that.
    if (mediation::admobVideoLoaded()) reportAdEvent("RewardVideo Admob");
    mediation::admobShowVideo();
  });
}

void AdsMainManagerController::Request_RewardedVideoAd() {
  adGuard([] {
    auto word = [](bool b) { return b ? "True" : "False"; };
    const bool fb = mediation::fbVideoLoaded();
    const bool unity = mediation::unityVideoReady();
    const bool admob = mediation::admobVideoLoaded();
    UtilsZebSdk::Log(std::string("fb-") + word(fb) + "Un-" + word(unity) + "Ad-" + word(admob));
    if (fb) return;
    mediation::fbLoadVideo();
    if (!unity && !admob) mediation::admobRequestVideo();
  });
}

bool AdsMainManagerController::show_VideoNetworks(const std::string& adnetwork_Name) {
  return orderedTurn(*this, adnetwork_Name, AdFormat::Video);
}

bool AdsMainManagerController::show_netowrk_video_Admob() {
  return networkTurn(*this, networkAds("admob", AdFormat::Video));
}
bool AdsMainManagerController::show_netowrk_video_FB() { return networkTurn(*this, networkAds("fb", AdFormat::Video)); }
bool AdsMainManagerController::show_netowrk_video_UnityAd() {
  return networkTurn(*this, networkAds("unityad", AdFormat::Video));
}

bool AdsMainManagerController::show_netowrk_video_Mopub() { return false; }

void AdsMainManagerController::Load_BuiltinVideo() {
  adGuard([] {
    if (!QuillonAds::AD_DisableStartApp) reportAdEvent("RewardVideo StartApp");
  });
}

void AdsMainManagerController::give_Reward() {
  adGuard([&] {
    UtilsZebSdk::Log("Manager Controller Give Reward.");
    reportAdEvent("Video Reward");
    videocomplete.raise(nullptr);
    Request_RewardedVideoAd();
  });
}

void AdsMainManagerController::removeall_rewardevent() { videocomplete.clear(); }

}  // namespace quillon
