// A fixture for the mediation tests: an engine with the real ad manager object (manager, the
// network adapters, the call helper and the banner positions) over sandbox networks whose
// profile each test chooses, with analytics recorded, the SDK debug log on and scenes 2 and 3
// standing in for house ads.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ads/ad_calling_helper.h"
#include "ads/ad_manager_template.h"
#include "ads/ads_fb_banner_controller.h"
#include "ads/ads_fb_interstitial_controller.h"
#include "ads/ads_fb_reward_video_controller.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "ads/ads_unity_ads_controller.h"
#include "ads/ads_utils.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "startup/ad_ids.h"
#include "startup/quillon_ads.h"
#include "startup/utils_zeb_sdk.h"
#include "support/engine_fixture.h"

using namespace quillon;

namespace mediation_test {

using Network = ql::ads::Network;
using Format = ql::ads::Format;
using AdType = AdsMainManagerController::AdType;

// Every sandbox format of every network with one fill rate and latency.
inline std::vector<std::pair<std::string, std::string>> allFormats(double fill, double latency) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* n : {"admob", "facebook", "unity"})
    for (const char* f : {"banner", "interstitial", "rewarded"}) {
      const std::string key = std::string("ads.") + n + "." + f + ".";
      out.emplace_back(key + "fill_rate", std::to_string(fill));
      out.emplace_back(key + "latency", std::to_string(latency));
      out.emplace_back(key + "countdown", "0");
    }
  return out;
}

class MediationTest : public ql::test::EngineTest {
 protected:
  // Sandbox settings of the test (default: nothing ever fills).
  virtual std::vector<std::pair<std::string, std::string>> sandbox() { return allFormats(0.0, 0.5); }

  void SetUp() override {
    ql::Settings s;
    for (const auto& [k, v] : sandbox()) s.set(k, v);
    ql::ads::configure(s);
    UtilsZebSdk::isDebugOn = true;
    ql::prefs().deleteAll();  // the in-memory store outlives a test
    QuillonAds::AdmobFill = true;
    // Identifiers as a parsed document leaves them (the networks refuse empty ones).
    AdIDs::UnityAdID = "1000001";
    for (NullableString* id : {&AdIDs::AdmobInterID, &AdIDs::AdmobInter_CustomID, &AdIDs::AdmobInter_HighID})
      *id = "ca-app-pub-0/inter";
    AdIDs::AdmobNormalBannerID = "ca-app-pub-0/normal";
    AdIDs::AdmobBannerID = "ca-app-pub-0/smart";
    AdIDs::AdmobVideoID = "ca-app-pub-0/video";
    for (NullableString* id : {&AdIDs::FBInterID, &AdIDs::FBInter_CustomID, &AdIDs::FBInter_AllID,
                               &AdIDs::FBInterExitID, &AdIDs::FBInterExit_CustomID, &AdIDs::FBInterExit_AllID,
                               &AdIDs::FBInterPanelID, &AdIDs::FBInterPanel_CustomID, &AdIDs::FBInterPanel_AllID})
      *id = "fb_inter";
    AdIDs::FBBannerID = "fb_banner";
    for (NullableString* id : {&AdIDs::FBVideoID, &AdIDs::FBVideoID_Custom, &AdIDs::FBVideoID_All}) *id = "fb_video";
    QuillonAds::ni.idnetowrk.adnetwork.clear();
    engine().registerScene({0, "base", [](ql::Scene&) {}});
    for (int index : {2, 3})
      engine().registerScene({index, "house", [this, index](ql::Scene&) { houseScenes.push_back(index); }});
    engine().loadSceneNow(0);
    ql::analytics::facebookInit();
    manager = &engine().instantiate(adManagerTemplate());  // with AdCallingHelper and AdsUtils
    engine().runFrame();                                   // adapters start, the Facebook SDK finishes initialising
    clearRecords();
  }

  AdsMainManagerController& mm() { return AdsMainManagerController::instance.checked(); }
  AdsManagerMainMenu& admob() { return AdsManagerMainMenu::instance.checked(); }
  AdsFBInterstitialController& fbInter() { return AdsFBInterstitialController::instance.checked(); }
  AdsFB_BannerController& fbBanner() { return AdsFB_BannerController::instance.checked(); }
  AdsFB_RewardVideoController& fbVideo() { return AdsFB_RewardVideoController::instance.checked(); }

  void order(int mp_id, const std::string& list) { QuillonAds::setdata_orderstring(mp_id, list); }

  // Forgets the analytics, log lines, house scenes and sandbox requests seen so far.
  void clearRecords() {
    recorder->clear();
    logs().clear();
    houseScenes.clear();
    requestMark = ql::ads::requests().size();
  }
  // Flurry event names since clearRecords (every ad analytics event has one).
  std::vector<std::string> events() { return recorder->names(ql::analytics::Sdk::Flurry); }
  std::vector<std::string> facebookEvents() { return recorder->names(ql::analytics::Sdk::Facebook); }
  // Sandbox requests since clearRecords, as (network, format) in order.
  std::vector<std::pair<Network, Format>> requests() const {
    std::vector<std::pair<Network, Format>> out;
    const auto all = ql::ads::requests();
    for (std::size_t i = requestMark; i < all.size(); ++i) out.emplace_back(all[i].network, all[i].format);
    return out;
  }
  int requestCount(Network n, Format f) const {
    int c = 0;
    for (const auto& r : requests()) c += r.first == n && r.second == f;
    return c;
  }
  // Info lines among the given texts, in order (the step lines of the dispatcher and so on).
  std::vector<std::string> linesAmong(const std::vector<std::string>& wanted) {
    std::vector<std::string> out;
    for (const auto& t : logs().texts(ql::LogLevel::Info))
      for (const auto& w : wanted)
        if (t == w) out.push_back(t);
    return out;
  }
  // Runs frames until pred holds (real run time, at most seconds).
  bool runUntil(const std::function<bool()>& pred, double seconds = 10) { return engine().runUntil(pred, seconds); }

  ql::analytics::ScopedRecorder recorder;
  ql::GameObject* manager = nullptr;
  std::vector<int> houseScenes;  // house scenes built, in order
  std::size_t requestMark = 0;
};

}  // namespace mediation_test
