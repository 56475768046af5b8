// The live mediation status: read from the sandbox networks' activity, the manager and the
// document state.
#include "ads/mediation_status.h"

#include <algorithm>
#include <utility>

#include "ads/ads_main_manager_controller.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "sdk/ad_network.h"
#include "startup/quillon_ads.h"

namespace quillon {

namespace {

// Builds one snapshot of the mediation by reading its live state and copying it into a
// MediationStatus, with nothing cached between calls. mediationStatus() takes the counters of each
// network and format pair from the sandbox networks, the placement orders and round-robin switches
// from the document state, and the positions from the manager. The helpers turn raw state into
// words: orderOf() joins a placement's networks, bannerTurnName() names the turn and stateOf()
// reduces the counters to one state. It also works before the ad layer or the house-ad objects
// exist, and then gives fallback texts and zeros.
std::string orderOf(int mp_id) {
  // The order number comes first in the pair, so the sort goes by it and equal numbers fall back
  // to the name: (2, "admob") and (1, "fb") give "fb,admob".
  std::vector<std::pair<int, std::string>> names;
  for (const ADNetwork& n : QuillonAds::ni.idnetowrk.adnetwork)
    if (n.mp_id == mp_id) names.emplace_back(n.netowrk_adorder, n.network_adname);
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& [position, name] : names) out += (out.empty() ? "" : ",") + name;
  return out.empty() ? "(empty)" : out;
}

const char* bannerTurnName(BannerTurn t) {
  switch (t) {
    case BannerTurn::Admob: return "AdMob";
    case BannerTurn::AdmobRequested: return "AdMob (requested)";
    case BannerTurn::Fb: return "Audience Network";
    case BannerTurn::FbLoading: return "Audience Network (loading)";
  }
  return "?";
}

// A load in flight wins over an earlier answer, so a network that failed once and is being asked
// again reads "loading". lastFilled means nothing before the first answer, hence the test ahead of
// it.
std::string stateOf(const ql::ads::FormatActivity& a) {
  if (a.loading > 0) return "loading";
  if (!a.anyAnswer) return "idle";
  return a.lastFilled ? "loaded" : "failed";
}

}  // namespace

MediationStatus mediationStatus() {
  using ql::ads::Format;
  using ql::ads::Network;
  MediationStatus s;
  s.managerRunning = static_cast<bool>(AdsMainManagerController::instance);
  const bool unityUp = ql::ads::unity::Monetization::isInitialized() || ql::ads::unity::Advertisement::isInitialized();
  const struct {
    Network network;
    const char* name;
    std::string sdk;
    std::vector<Format> formats;
  } networks[] = {
      {Network::AdMob,
       "AdMob",
       s.managerRunning ? "running" : "not started",
       {Format::Banner, Format::Interstitial, Format::Rewarded}},
      {Network::AudienceNetwork,
       "Facebook",
       ql::analytics::facebookIsInitialized() ? "initialized" : "not initialized",
       {Format::Banner, Format::Interstitial, Format::Rewarded, Format::Native}},
      {Network::UnityAds,
       "Unity",
       unityUp ? "initialized" : "not initialized",
       {Format::Banner, Format::Interstitial, Format::Rewarded}},
  };
  for (const auto& n : networks)
    for (const Format f : n.formats) {
      const ql::ads::FormatActivity a = ql::ads::activity(n.network, f);
      MediationStatus::Format row;
      row.network = n.name;
      row.format = ql::ads::formatKey(f);
      row.sdk = n.sdk;
      row.state = stateOf(a);
      row.requests = a.requests;
      row.fills = a.fills;
      row.failures = a.failures;
      row.shows = a.shows;
      row.loading = a.loading;
      row.lastError = a.lastError;
      s.formats.push_back(std::move(row));
    }
  // Selection, gameplay and exit share one switch, so they always report the same mode. Splash has
  // none: its null pointer is tested before the read below and gives "ordered".
  const std::pair<int, bool*> placements[] = {
      {AdPlacement::kSelection, &QuillonAds::Ad_RoundRobin},
      {AdPlacement::kGameplay, &QuillonAds::Ad_RoundRobin},
      {AdPlacement::kExit, &QuillonAds::Ad_RoundRobin},
      {AdPlacement::kBanner, &QuillonAds::BannerAd_RoundRobin},
      {AdPlacement::kRewardedVideo, &QuillonAds::VideoAd_RoundRobin},
      {AdPlacement::kSplash, nullptr},
  };
  for (const auto& [mp, roundRobin] : placements)
    s.orders.push_back({adPlacementName(mp), orderOf(mp), roundRobin && *roundRobin ? "round robin" : "ordered"});
  if (AdsMainManagerController* m = AdsMainManagerController::instance.get())
    s.roundRobin = "interstitial slot " + std::to_string(m->count_Network) + " of " +
                   std::to_string(m->total_AdNetwork) + ", attempts " + std::to_string(m->max_attempt) + " of " +
                   std::to_string(m->total_attempt) + "; banner turn " + bannerTurnName(m->ban_attempt);
  else s.roundRobin = "the ad layer has not started";
  // The stock readers reach the house-ad objects, absent before the start-up scene made them:
  // then there is no stock (a view refreshing itself logs nothing for it).
  try {
    // A hook that is not set counts as no stock. If gifCount() throws, the next line is skipped
    // too and houseImage keeps its default of false.
    s.houseGifs = HouseAdStock::gifCount ? HouseAdStock::gifCount() : 0;
    s.houseImage = HouseAdStock::fullScreenFirstAvailable && HouseAdStock::fullScreenFirstAvailable();
  } catch (...) {}
  s.promotionIcons = static_cast<int>(QuillonAds::arlist.size() + QuillonAds::arlistgif.size());
  return s;
}

}  // namespace quillon
