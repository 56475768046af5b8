// The mediation manager: state, events, order lookup, interstitial, banner and video mediation.
#include "ads/ads_main_manager_controller.h"

ql::Instance<AdsMainManagerController> AdsMainManagerController::instance;
AdEvent AdsMainManagerController::crossbtn;
AdEvent AdsMainManagerController::videocomplete;
std::function<int()> HouseAdStock::gifCount;
std::function<bool()> HouseAdStock::fullScreenFirstAvailable;

AdEvent::AdEvent() : list_(std::make_shared<const List>()) {}
AdEvent::Token AdEvent::subscribe(Handler handler, const void* owner) {
  Token t = next_++;
  update([&](List& l) { l.push_back({t, owner, handler}); });
  return t;
}
void AdEvent::unsubscribe(Token token) {
  update([&](List& l) { std::erase_if(l, [&](const Entry& e) { return e.token == token; }); });
}
void AdEvent::unsubscribeOwner(const void* owner) {
  update([&](List& l) { std::erase_if(l, [&](const Entry& e) { return e.owner == owner; }); });
}
void AdEvent::clear() { list_.store(std::make_shared<const List>()); }
void AdEvent::raise(ql::Object* sender) const {
  auto snapshot = list_.load();
  for (const Entry& e : *snapshot) e.handler(sender, AdEventArgs{});
}
std::size_t AdEvent::size() const { return list_.load()->size(); }
void AdEvent::update(const std::function<void(List&)>& change) {
  auto current = list_.load();
  for (;;) {
    auto next = std::make_shared<List>(*current);
    change(*next);
    std::shared_ptr<const List> replacement = std::move(next);
    if (list_.compare_exchange_weak(current, replacement)) return;
  }
}

const char* AdsMainManagerController::adTypeName(AdType type) {
  switch (type) {
    case AdType::SELECTION: return "SELECTION";
    case AdType::GP: return "GP";
    case AdType::EXIT: return "EXIT";
  }
  return "?";
}

void AdsMainManagerController::awake() {}
void AdsMainManagerController::start() {}
void AdsMainManagerController::onDestroy() {}
void AdsMainManagerController::Load_Instertitial_Selection_Ad() {}
void AdsMainManagerController::Load_Instertitial_GP_Ad() {}
void AdsMainManagerController::Load_Instertitial() {}
void AdsMainManagerController::Load_Splash_Ad() {}
void AdsMainManagerController::Load_BuitinInstertitial_real() {}
bool AdsMainManagerController::Load_BuitinInstertitial() { return false; }
std::string AdsMainManagerController::Get_Native_Priority(const std::string&) { return ""; }
void AdsMainManagerController::raise_fullinster_crossbtn_Event() { crossbtn.raise(nullptr); }
void AdsMainManagerController::Load_Banner_Ad() {}
void AdsMainManagerController::hide_Banner() {}
void AdsMainManagerController::loadReward_VideoAd() {}
void AdsMainManagerController::give_Reward() {}
void AdsMainManagerController::removeall_rewardevent() { videocomplete.clear(); }
void AdsMainManagerController::reportAdEvent(std::string_view) {}
std::string AdsMainManagerController::get_adnetworkname(int, int) { return "no_namefound"; }
bool AdsMainManagerController::show_ADnetworks(const std::string&) { return false; }
bool AdsMainManagerController::show_netowrkAdmob() { return false; }
bool AdsMainManagerController::show_netowrkFB() { return false; }
bool AdsMainManagerController::show_netowrkUnityAd() { return false; }
bool AdsMainManagerController::show_bannerNetworks(const std::string&) { return false; }
bool AdsMainManagerController::show_netowrk_banner_Admob() { return false; }
bool AdsMainManagerController::show_netowrk_banner_FB() { return false; }
bool AdsMainManagerController::show_netowrk_banner_Unity() { return false; }
bool AdsMainManagerController::show_netowrk_banner_Mopub() { return false; }
void AdsMainManagerController::Load_Buitin_Banner() {}
void AdsMainManagerController::Load_RewardedVideoAd() {}
void AdsMainManagerController::Request_RewardedVideoAd() {}
bool AdsMainManagerController::show_VideoNetworks(const std::string&) { return false; }
bool AdsMainManagerController::show_netowrk_video_Admob() { return false; }
bool AdsMainManagerController::show_netowrk_video_FB() { return false; }
bool AdsMainManagerController::show_netowrk_video_UnityAd() { return false; }
bool AdsMainManagerController::show_netowrk_video_Mopub() { return false; }
void AdsMainManagerController::Load_BuiltinVideo() {}
void AdsMainManagerController::orderedInterstitial(int) {}
void AdsMainManagerController::roundRobinInterstitial(AdType) {}
bool AdsMainManagerController::roundRobinSlot(RoundRobinStep) { return false; }
bool AdsMainManagerController::countFailedAttempt() { return false; }
void AdsMainManagerController::roundRobinBanner() {}
const char* adPlacementName(int) { return ""; }
