// Benchmark of one placement decision of the mediation manager (order walk, adapter queries,
// ad analytics events) on the real manager and adapters over the sandbox networks, against a
// reference measured in the same run: a bare loop doing the same walk over the same order list,
// comparing the same names, reading three flags and recording the same event names.
// Goal: the decision with nothing loaded under 1 microsecond.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ads/ad_manager_template.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/settings.h"
#include "ratio_reporter.h"
#include "sdk/ad_network.h"
#include "sdk/state.h"
#include "startup/ad_ids.h"
#include "startup/quillon_ads.h"

using namespace quillon;

namespace {

// Counts events as a light sink would, so the analytics dispatch is paid but nothing grows.
class CountingSink : public ql::analytics::Sink {
 public:
  void record(const ql::analytics::Event&) override { ++count; }
  long long count = 0;
};

// An engine with the ad manager object over sandbox networks that never fill, and the
// Facebook SDK initialised (so every ad analytics event goes to both SDKs, as in the game).
struct Mediation {
  explicit Mediation(const std::string& gameplayOrder) {
    quillon::sdk::resetAll();
    ql::settings().clear();
    ql::settings().set("analytics.file", "false");
    ql::settings().set("ads.profile", "nofill");
    ql::ads::configure();
    QuillonAds::AdmobFill = true;
    AdIDs::UnityAdID = "1000001";
    for (NullableString* id : {&AdIDs::AdmobInterID, &AdIDs::AdmobInter_CustomID, &AdIDs::AdmobInter_HighID})
      *id = "ca-app-pub-0/inter";
    for (NullableString* id : {&AdIDs::FBInterID, &AdIDs::FBInter_CustomID, &AdIDs::FBInter_AllID}) *id = "fb_inter";
    QuillonAds::ni.idnetowrk.adnetwork.clear();
    // Every placement has an order, as a parsed document leaves them, so the walk scans past
    // the other placements' records.
    for (int mp = 0; mp <= AdPlacement::kSplash; ++mp) QuillonAds::setdata_orderstring(mp, "fb,admob,unityad");
    QuillonAds::setdata_orderstring(AdPlacement::kGameplay, gameplayOrder);
    HouseAdStock::gifCount = [] { return 0; };
    HouseAdStock::fullScreenFirstAvailable = [] { return false; };
    ql::analytics::addSink(sink);
    engine = std::make_unique<ql::Engine>();
    engine->registerScene({0, "bench", [](ql::Scene&) {}});
    engine->loadSceneNow(0);
    ql::analytics::facebookInit();
    engine->instantiate(adManagerTemplate());
    engine->runFrames(3);
  }
  ~Mediation() {
    engine.reset();
    ql::analytics::removeSink(sink);
    quillon::sdk::resetAll();
  }
  AdsMainManagerController& mm() { return AdsMainManagerController::instance.checked(); }
  AdsManagerMainMenu& admob() { return AdsManagerMainMenu::instance.checked(); }

  std::shared_ptr<CountingSink> sink = std::make_shared<CountingSink>();
  std::unique_ptr<ql::Engine> engine;
};

// A decision that ends in AdMob's show, with the given order. The AdMob adapter's loaded flag is
// set before each call, as its loaded handler sets it; the sandbox holds no ad, so the show
// itself puts nothing on screen and the decision is what is measured.
void decisionUpToAdmob(benchmark::State& state, const char* order) {
  Mediation m(order);
  AdsManagerMainMenu& admob = m.admob();
  AdsMainManagerController& mm = m.mm();
  for (auto _ : state) {
    admob.check_interestitialAdmob = true;
    mm.Load_Instertitial_GP_Ad();
  }
  state.counters["events_per_call"] = static_cast<double>(m.sink->count) /
                                      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// The typical decision: the order's first network holds a loaded ad and shows it.
void BM_Decision_FirstNetworkShows(benchmark::State& state) { decisionUpToAdmob(state, "admob,fb,unityad"); }
BENCHMARK(BM_Decision_FirstNetworkShows);

// The networks ahead of the loaded one are not ready: the Unity Ads step (which requests
// nothing) and a name the dispatcher does not know, then AdMob shows.
void BM_Decision_ThirdNetworkShows(benchmark::State& state) { decisionUpToAdmob(state, "unityad,chartboost,admob"); }
BENCHMARK(BM_Decision_ThirdNetworkShows);

// The worst case: nothing loaded anywhere. Three passes over fb,admob,unityad, each failed AdMob
// and Audience Network step starting a new load at the sandbox, then one house-fallback step.
void BM_Decision_NothingLoaded(benchmark::State& state) {
  Mediation m("fb,admob,unityad");
  AdsMainManagerController& mm = m.mm();
  for (auto _ : state) mm.Load_Instertitial_GP_Ad();
}
BENCHMARK(BM_Decision_NothingLoaded);

// The round robin with nothing loaded: total_attempt (12) slot steps, then the fallback.
void BM_Decision_RoundRobinNothingLoaded(benchmark::State& state) {
  Mediation m("fb,admob,unityad");
  QuillonAds::Ad_RoundRobin = true;
  AdsMainManagerController& mm = m.mm();
  for (auto _ : state) mm.Load_Instertitial_GP_Ad();
}
BENCHMARK(BM_Decision_RoundRobinNothingLoaded);

// The reference: the first-network-shows decision written as a bare loop over the same order
// list (same records, same comparisons, three flags, the event name recorded twice as the two
// analytics SDKs would receive it).
void BM_Reference_BareWalk(benchmark::State& state) {
  Mediation m("admob,fb,unityad");
  const std::vector<ADNetwork>& list = QuillonAds::ni.idnetowrk.adnetwork;
  bool flags[3] = {true, false, false};
  std::vector<std::string> recorded;
  recorded.reserve(2);
  for (auto _ : state) {
    recorded.clear();
    for (int order = 0;; ++order) {
      const ADNetwork* found = nullptr;
      for (const ADNetwork& n : list)
        if (n.mp_id == AdPlacement::kGameplay && n.netowrk_adorder == order) {
          found = &n;
          break;
        }
      if (!found) break;
      const std::string name = found->network_adname;
      const int net = name == "admob" ? 0 : name == "fb" ? 1 : name == "unityad" ? 2 : -1;
      if (net >= 0 && flags[net]) {
        recorded.emplace_back("ADShow Admob");
        recorded.emplace_back("ADShow Admob");
        break;
      }
    }
    benchmark::DoNotOptimize(recorded.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Reference_BareWalk);

}  // namespace

int main(int argc, char** argv) {
  const quillon::sdk::StateOwner sdkState;  // this run's ad and configuration state
  return qlbench::runBenchmarks(argc, argv, [](const qlbench::RatioReporter& reporter) {
    const auto ref = reporter.time("BM_Reference_BareWalk");
    const char* const kCases[] = {"BM_Decision_FirstNetworkShows", "BM_Decision_ThirdNetworkShows",
                                  "BM_Decision_NothingLoaded", "BM_Decision_RoundRobinNothingLoaded"};
    for (const char* name : kCases) {
      const auto t = reporter.time(name);
      if (!t) continue;
      std::printf("%-38s %8.3f us a decision", name, *t / 1000.0);
      if (std::string(name) == "BM_Decision_NothingLoaded") std::printf(" (goal < 1 us)");
      if (ref) std::printf(", ratio to the bare walk %.1f", *t / *ref);
      std::printf("\n");
    }
    if (ref) std::printf("%-38s %8.3f us\n", "BM_Reference_BareWalk", *ref / 1000.0);
  });
}
