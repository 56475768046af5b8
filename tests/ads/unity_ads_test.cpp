// Tests of the Unity Ads adapters on the sandbox network: initialisation only where supported,
// the routines that wait for a placement (game time for the interstitial and the banner, frames
// for the rewarded video) and end with their object, the finish results and the reward only on
// Finished, and the banner's load, show and hide callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/ads_main_manager_controller.h"
#include "ads/ads_unity_ads_controller.h"
#include "ads/sandbox_fixture.h"
#include "ads/unity_banner.h"
#include "startup/ad_ids.h"

using namespace quillon;

namespace ql::test {
namespace {

using ads::Format;
using ads::Network;
namespace unity = ads::unity;

// The log's contains compares whole lines, as the last banner test shows by telling
// "unityBannerLoad" from "unityBannerLoad error", so this text must match the adapter's line
// character for character, asterisks included.
constexpr const char* kInitLine = "******************initialize*********************";

class UnityAdsTest : public SandboxTest {
 protected:
  // The id is static and outlives a test, so it is set anew for each one; the test that empties it
  // cannot spoil those after it. It has to be in place before an adapter starts, because
  // initialisation fails on an empty id.
  UnityAdsTest() {
    AdIDs::UnityAdID = "1234567";
    countRewards();
  }

  template <class T>
  T& start() {
    return startAdapter<T>();
  }

  // Counts creatives on screen at this moment for this network alone, so an expected 1 also rules
  // out a second copy shown by a routine that ran twice.
  int shownVideos(Format f) const { return visibleCreatives(Network::UnityAds, f); }
};

// Every placement fills after 1 s; videos can be closed after 2 s.
const std::initializer_list<std::pair<std::string, std::string>> kFills = {
    {"unity.video.fill_rate", "1"},       {"unity.video.latency", "1"},
    {"unity.video.countdown", "2"},       {"unity.rewardedVideo.fill_rate", "1"},
    {"unity.rewardedVideo.latency", "1"}, {"unity.rewardedVideo.countdown", "2"},
    {"unity.banner.fill_rate", "1"},      {"unity.banner.latency", "1"}};

// ---------------------------------------------------------------------------------------------
// Videos

TEST_F(UnityAdsTest, StartInitialisesWithTheGameIdAndThePlacementsBecomeReadyByThemselves) {
  // The profile goes in before the adapter starts, since starting is what initialises the network
  // and sets the placements loading.
  useProfile("default", kFills);
  auto& u = start<AdsUnityAdsController>();
  EXPECT_EQ(AdsUnityAdsController::instance.get(), &u);
  EXPECT_TRUE(logs().contains(kInitLine));
  EXPECT_TRUE(unity::Monetization::isInitialized());
  // No time has passed since the start and each fill takes 1 s, so nothing can be ready yet; the
  // 1.5 s run then carries both video placements past their latency.
  EXPECT_FALSE(u.is_unityadready());
  run(1.5);
  EXPECT_TRUE(u.is_unityadready());
  EXPECT_TRUE(u.is_unityrewardvideo_Available());
  EXPECT_TRUE(ads::requests().size() >= 2);
  for (const auto& r : requestsOf(Network::UnityAds, Format::Interstitial)) EXPECT_EQ(r.unitId, "video");
}

TEST_F(UnityAdsTest, UnsupportedDeviceInitialisesNothingAndNothingBecomesReady) {
  useProfile("default", {{"unity.video.supported", "false"}, {"unity.rewardedVideo.supported", "false"}});
  auto& u = start<AdsUnityAdsController>();
  run(5);
  EXPECT_FALSE(logs().contains(kInitLine));
  EXPECT_FALSE(unity::Monetization::isInitialized());
  EXPECT_FALSE(u.is_unityadready());
  EXPECT_FALSE(u.is_unityrewardvideo_Available());
  EXPECT_TRUE(requestsOf(Network::UnityAds, Format::Interstitial).empty());
}

TEST_F(UnityAdsTest, InterstitialAlreadyReadyIsShownAtTheFirstLook) {
  useProfile("default", kFills);
  auto& u = start<AdsUnityAdsController>();
  run(1.5);
  // No frame runs between this call and the checks, so the routine must look at the placement
  // before its first wait. A routine that waited first would still show nothing here.
  u.show_interestAd();
  EXPECT_TRUE(logs().contains("show unity interestitial"));
  EXPECT_EQ(shownVideos(Format::Interstitial), 1);  // no wait
  EXPECT_NE(fullScreenLabel().find("Unity Ads Interstitial\nvideo"), std::string::npos);
}

TEST_F(UnityAdsTest, InterstitialRoutineWaitsInGameTimeAndShowsNothingWhileFrozen) {
  useProfile("default", kFills);
  auto& u = start<AdsUnityAdsController>();
  // Frozen game time stops the routine's waits but not the sandbox's 1 s latency, so after 3 s the
  // placement is ready and the video still unseen. Once time moves again, 0.3 s covers one wait of
  // 0.25 s.
  engine().setTimeScale(0);
  u.show_interestAd();  // not ready yet
  run(3);
  EXPECT_TRUE(u.is_unityadready());
  EXPECT_EQ(shownVideos(Format::Interstitial), 0);  // its 0.25 s waits do not pass
  engine().setTimeScale(1);
  run(0.3);
  EXPECT_EQ(shownVideos(Format::Interstitial), 1);
}

TEST_F(UnityAdsTest, RewardedRoutineCountsFramesSoItShowsWhileFrozen) {
  useProfile("default", kFills);
  auto& u = start<AdsUnityAdsController>();
  // At 0.5 s the 1 s latency is still running, so nothing shows; at 1.5 s the placement is filled.
  // Frames go on at time scale 0, and a routine that counts them gets there where one waiting in
  // game time would hang.
  engine().setTimeScale(0);
  u.ShowRewardedAd();
  run(0.5);
  EXPECT_EQ(shownVideos(Format::Rewarded), 0);
  run(1);
  EXPECT_EQ(shownVideos(Format::Rewarded), 1);
  EXPECT_NE(fullScreenLabel().find("Unity Ads Rewarded video\nrewardedVideo"), std::string::npos);
}

struct ResultCase {
  unity::ShowResult result;
  const char* interstitialLine;
  const char* rewardLine;
  int rewards;
};

class UnityResultTest : public UnityAdsTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(UnityResultTest, ResultsAreLoggedAndOnlyAFinishedRewardedVideoPays) {
  // The handlers are called directly with a result, so no profile, no video and no waiting are
  // needed.
  auto& u = start<AdsUnityAdsController>();
  u.HandleInterstitialResult(GetParam().result);
  u.HandleRewardResult(GetParam().result);
  const std::vector<std::string> lines = logs().texts();
  std::vector<std::string> mine;
  // Keeps the lines that begin with either prefix (rfind at position 0 is a starts-with test) and
  // drops start-up chatter. Comparing the whole list then checks order and number too: an extra or
  // repeated line fails as surely as a missing one.
  for (const auto& l : lines)
    if (l.rfind("Handle", 0) == 0 || l.rfind("The unity", 0) == 0) mine.push_back(l);
  EXPECT_EQ(mine, (std::vector<std::string>{"HandleInterstitialResult", GetParam().interstitialLine,
                                            "HandleRewardResult", GetParam().rewardLine}));
  // Both handlers received the same result, so in the Finished row a total of 1 means the rewarded
  // handler paid and the interstitial one did not.
  EXPECT_EQ(rewards, GetParam().rewards);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnityResultTest,
    ::testing::Values(ResultCase{unity::ShowResult::Finished, "The unity ad was successfully shown.",
                                 "The unity reward ad was successfully shown.", 1},
                      ResultCase{unity::ShowResult::Skipped, "The unity ad was skipped before reaching the end.",
                                 "The unity reward ad was skipped before reaching the end.", 0},
                      ResultCase{unity::ShowResult::Failed, "The unity ad failed to be shown.",
                                 "The unity reward ad failed to be shown.", 0}),
    [](const ::testing::TestParamInfo<ResultCase>& info) {
      // The returned text becomes the last part of the test's name, where googletest accepts only
      // letters, digits and underscores and wants each name once.
      return std::string(info.param.result == unity::ShowResult::Finished
                             ? "Finished"
                             : (info.param.result == unity::ShowResult::Skipped ? "Skipped" : "Failed"));
    });

TEST_F(UnityAdsTest, RewardedVideoWatchedToTheEndPaysAndASkippedOneDoesNot) {
  useProfile("default", kFills);
  auto& u = start<AdsUnityAdsController>();
  run(1.5);
  u.ShowRewardedAd();
  // Half a second in, the 2 s countdown is still running, so the video offers its skip button and
  // not yet the close button.
  run(0.5);
  EXPECT_TRUE(ui::click(ads::kCreativeSkip));
  run(0.1);
  EXPECT_TRUE(logs().contains("The unity reward ad was skipped before reaching the end."));
  EXPECT_EQ(rewards, 0);

  run(1.5);  // ready again
  u.ShowRewardedAd();
  // 2.5 s outlasts the countdown of 2 s, so the close button is there to click.
  run(2.5);
  EXPECT_EQ(rewards, 0);  // the reward comes with the close
  EXPECT_TRUE(ui::click(ads::kCreativeClose));
  run(0.1);
  EXPECT_TRUE(logs().contains("The unity reward ad was successfully shown."));
  EXPECT_EQ(rewards, 1);
}

TEST_F(UnityAdsTest, RoutinesWaitingForAPlacementThatNeverBecomesReadyEndWithTheirObject) {
  // Must come before the adapter starts, which is when the id is used.
  AdIDs::UnityAdID = "";  // initialisation fails: nothing ever becomes ready
  useProfile("default", kFills);
  auto& u = start<AdsUnityAdsController>();
  u.show_interestAd();
  u.ShowRewardedAd();
  run(30);
  EXPECT_EQ(shownVideos(Format::Interstitial) + shownVideos(Format::Rewarded), 0);
  // Destroying the object is what has to end both routines. The short run lets that take effect
  // before the network is made to work.
  engine().destroy(u.gameObject());
  run(0.1);
  // Were the routines still waiting, they would show both videos now.
  unity::Monetization::Initialize("1234567", false);
  run(3);
  // Without this check the zero below would prove nothing: it shows the video placement did fill,
  // so a routine still alive would have had something to show.
  EXPECT_TRUE(unity::Monetization::IsReady(unity::kVideoPlacement));
  EXPECT_EQ(shownVideos(Format::Interstitial) + shownVideos(Format::Rewarded), 0);
  EXPECT_FALSE(logs().containsSubstring("HandleInterstitialResult"));
}

// ---------------------------------------------------------------------------------------------
// Banner

TEST_F(UnityAdsTest, BannerLoadsShowsOnceReadyAndHidesWithoutBeingDestroyed) {
  useProfile("default", kFills);
  auto& b = start<UnityBanner>();
  EXPECT_EQ(UnityBanner::BannerAds_ins.get(), &b);
  EXPECT_TRUE(unity::Advertisement::isInitialized());
  EXPECT_FALSE(b.unitybannershow);

  b.LoadBanner();
  run(1.5);
  EXPECT_TRUE(logs().contains("unityBannerLoad"));
  EXPECT_FALSE(unity::Advertisement::Banner::isVisible());

  // The adapter's flag rises with the call itself, while the log line, the manager's flag and the
  // visible banner are looked for only after a short run.
  b.ShowUnityBanner();
  EXPECT_TRUE(b.unitybannershow);
  run(0.1);
  EXPECT_TRUE(logs().contains("unityBannerShow"));
  EXPECT_TRUE(AdsMainManagerController::instance->is_unitybanner);
  EXPECT_TRUE(unity::Advertisement::Banner::isVisible());
  EXPECT_EQ(visibleCreatives(Network::UnityAds, Format::Banner), 1);

  // Hiding takes effect within the call; no frame runs before the checks.
  b.HideBanner();
  EXPECT_FALSE(b.unitybannershow);
  EXPECT_TRUE(logs().contains("unityBannerhide"));
  EXPECT_FALSE(unity::Advertisement::Banner::isVisible());
  EXPECT_TRUE(unity::Advertisement::Banner::isLoaded());  // hidden, not destroyed
}

TEST_F(UnityAdsTest, BannerShowWaitsInGameTimeForThePlacement) {
  useProfile("default", kFills);
  auto& b = start<UnityBanner>();
  engine().setTimeScale(0);
  b.ShowUnityBanner();
  // The placement fills by itself in real time, without LoadBanner, while the routine's game-time
  // wait stands still. After the unfreeze 0.6 s is enough for it to look again.
  run(3);
  EXPECT_TRUE(unity::Advertisement::IsReady(unity::kBannerPlacement));
  EXPECT_FALSE(logs().contains("unityBannerShow"));
  engine().setTimeScale(1);
  run(0.6);
  EXPECT_TRUE(logs().contains("unityBannerShow"));
}

TEST_F(UnityAdsTest, BannerLoadErrorClearsTheManagersFlag) {
  useProfile("nofill");
  auto& b = start<UnityBanner>();
  // Raised by hand so that the error callback has something to clear; a flag that was false from
  // the start would pass without it.
  AdsMainManagerController::instance->is_unitybanner = true;
  b.LoadBanner();
  run(2);
  EXPECT_TRUE(logs().contains("unityBannerLoad error"));
  EXPECT_FALSE(logs().contains("unityBannerLoad"));
  EXPECT_FALSE(AdsMainManagerController::instance->is_unitybanner);
}

}  // namespace
}  // namespace ql::test
