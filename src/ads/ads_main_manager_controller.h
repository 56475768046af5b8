// AdsMainManagerController: the one ad manager of the process. Interstitial placements (ordered
// and round-robin), the splash interstitial, the house interstitial fallback, the native-ad
// priority query, banner mediation, rewarded-video mediation and the manager's two events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/runtime.h"
#include "sdk/ad_event.h"
#include "sdk/state.h"

namespace quillon {

// Where the house interstitials find their stock. The GIF cache and the full-screen image saver
// belong to the house-ad layer; they install these when they publish themselves. Unset, asking
// raises MissingObjectError, as reaching their absent instance would.
struct HouseAdStock {
  // References into quillon::sdk::state().adLayer:
  static std::function<int()>& gifCount;                   // GIFs held by the GIF cache
  static std::function<bool()>& fullScreenFirstAvailable;  // the first full-screen image is ready
};

// The round-robin banner's turn (see roundRobinBanner): whose banner is shown or asked for.
enum class BannerTurn {
  Admob,           // AdMob's turn: show its loaded banner, or request one
  AdmobRequested,  // AdMob's request has had one call to land
  Fb,              // the Audience Network's turn: show its loaded banner, or load one
  FbLoading,       // the Audience Network's load has had one call to land
};

class AdsMainManagerController : public ql::Behaviour {
 public:
  enum class AdType { SELECTION = 0, GP = 1, EXIT = 2 };
  // "SELECTION", "GP", "EXIT".
  static const char* adTypeName(AdType type);

  // ---- published instance and events
  static ql::Instance<AdsMainManagerController> instance;
  static AdEvent& crossbtn;       // a house full-screen ad was closed (quillon::sdk::state().adLayer)
  static AdEvent& videocomplete;  // a rewarded video earned its reward

  // ---- round-robin and fallback state (fixed by construction, lives as long as the process)
  int total_AdNetwork = 6;
  int count_Network = 0;
  int max_attempt = 0;
  int total_attempt = 12;
  int lastattempt = 0;
  int countlastattempt = 0;
  int lasttotalattempt = 6;
  BannerTurn ban_attempt = BannerTurn::Admob;  // the round-robin banner's turn

  // ---- flags, written by the adapters and the native panel
  bool is_admobbaner = false;
  bool is_facebookbaner = false;
  bool is_unitybanner = false;
  bool is_nativebanercheck = false;
  bool is_banner = false;
  bool is_mpbaner = false;

  void awake() override;
  void start() override;
  void onDestroy() override;

  // ---- interstitials
  void Load_Instertitial_Selection_Ad();  // placement 0
  void Load_Instertitial_GP_Ad();         // placement 1
  void Load_Instertitial();               // placement 2 (exit)
  void Load_Splash_Ad();                  // placement 8, no fallback
  void Load_BuitinInstertitial_real();    // one step of the house fallback
  bool Load_BuitinInstertitial();         // answers false
  std::string Get_Native_Priority(const std::string& tag);
  static void raise_fullinster_crossbtn_Event();

  // ---- banners
  void Load_Banner_Ad();
  void hide_Banner();

  // ---- rewarded videos
  void loadReward_VideoAd();
  void give_Reward();
  static void removeall_rewardevent();

  // The ad analytics event: a Facebook app event of that name with value 1 (while the Facebook
  // SDK is initialised), then a Flurry event of the same name.
  static void reportAdEvent(std::string_view name);

  // ---- the manager's own steps (public so tests and the simulator can drive them one by one)
  std::string get_adnetworkname(int mp_id, int order);
  bool show_ADnetworks(const std::string& adnetwork_Name);
  bool show_netowrkAdmob();
  bool show_netowrkFB();
  bool show_netowrkUnityAd();
  bool show_bannerNetworks(const std::string& adnetwork_Name);
  bool show_netowrk_banner_Admob();
  bool show_netowrk_banner_FB();
  bool show_netowrk_banner_Unity();
  bool show_netowrk_banner_Mopub();
  void Load_Buitin_Banner();
  void Load_RewardedVideoAd();
  void Request_RewardedVideoAd();
  bool show_VideoNetworks(const std::string& adnetwork_Name);
  bool show_netowrk_video_Admob();
  bool show_netowrk_video_FB();
  bool show_netowrk_video_UnityAd();
  bool show_netowrk_video_Mopub();
  void Load_BuiltinVideo();

 private:
  enum class RoundRobinStep { FB, Unity, Admob, None };
  bool walkOrder(int mp_id);
  void orderedInterstitial(int mp_id);
  void roundRobinInterstitial(AdType type);
  // One slot step of the round robin; true when the call ends.
  bool roundRobinSlot(RoundRobinStep step);
  bool countFailedAttempt();
  void roundRobinBanner();
  static int houseGifCount();
  static bool houseFullScreenAvailable();
};

// The name shown for each placement number (tools and logs).
const char* adPlacementName(int mp_id);

}  // namespace quillon
