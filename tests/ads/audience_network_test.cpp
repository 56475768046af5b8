// Tests of the Audience Network adapters on the sandbox network: the interstitial's and the
// rewarded video's identifier chains (custom, main, catch-all) and where they restart, the banner
// placed, shown and destroyed through the manager's flag, the reward only on the complete
// callback, and empty identifiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ads/ad_guard.h"
#include "ads/ads_fb_banner_controller.h"
#include "ads/ads_fb_interstitial_controller.h"
#include "ads/ads_fb_reward_video_controller.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "ads/ads_utils.h"
#include "ads/sandbox_fixture.h"
#include "startup/ad_ids.h"

using namespace quillon;

namespace ql::test {
namespace {

using ads::Format;
using ads::Network;
using Units = std::vector<std::string>;

// Gives each identifier a distinct text, so the list of requested units shows which family and
// which stage of a chain the adapter was at. Tests choose a sandbox profile, start an adapter, let
// time pass with run() and then compare requests, log lines and what is on screen.
class AudienceNetworkTest : public SandboxTest {
 protected:
  AudienceNetworkTest() {
    // The identifiers are static and the adapters request as soon as they start, so they must be
    // set before start(). A test that needs another value overwrites it first.
    AdIDs::FBInter_CustomID = "inter-custom";
    AdIDs::FBInterID = "inter-main";
    AdIDs::FBInter_AllID = "inter-all";
    AdIDs::FBInterExit_CustomID = "exit-custom";
    AdIDs::FBInterExitID = "exit-main";
    AdIDs::FBInterExit_AllID = "exit-all";
    AdIDs::FBInterPanel_CustomID = "panel-custom";
    AdIDs::FBInterPanelID = "panel-main";
    AdIDs::FBInterPanel_AllID = "panel-all";
    AdIDs::FBVideoID_Custom = "video-custom";
    AdIDs::FBVideoID = "video-main";
    AdIDs::FBVideoID_All = "video-all";
    AdIDs::FBBannerID = "banner-unit";
    countRewards();
  }

  // Starts one adapter, by default with the mediation manager present. Passing false leaves the
  // manager out, to test what the adapter does without it.
  template <class T>
  T& start(bool withManager = true) {
    return startAdapter<T>(withManager);
  }

  // Holds the units in the order requested since the test began, including those of the adapter's
  // own start. Later checks therefore compare the whole history or drop its beginning.
  Units interstitialUnits() const { return unitsRequested(Network::AudienceNetwork, Format::Interstitial); }
  Units videoUnits() const { return unitsRequested(Network::AudienceNetwork, Format::Rewarded); }

  // Index of the first log line equal to text, or -1.
  int lineOf(const std::string& text) {
    const auto t = logs().texts();
    const auto it = std::find(t.begin(), t.end(), text);
    return it == t.end() ? -1 : static_cast<int>(it - t.begin());
  }
};

// ---------------------------------------------------------------------------------------------
// Interstitial

struct FamilyCase {
  // Picks the identifier family. A value without a family of its own, such as 5 in the table, uses
  // the general one.
  int selector;
  Units units;
};

class InterstitialFamilyTest : public AudienceNetworkTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(InterstitialFamilyTest, NoFillWalksTheFamilysThreeIdentifiersThenStops) {
  // Must come before start(), because the first request goes out during the start.
  useProfile("nofill");
  auto& a = start<AdsFBInterstitialController>();
  run(5);  // the start's chain (general family)
  EXPECT_EQ(interstitialUnits(), (Units{"inter-custom", "inter-main", "inter-all"}));
  EXPECT_EQ(AdsFBInterstitialController::instance.get(), &a);

  // The selector takes effect at the next LoadInterstitial(), which begins at the family's custom
  // identifier although the chain before it ended at the last stage.
  a.fb_idSelector = GetParam().selector;
  a.LoadInterstitial();
  run(5);
  Units units = interstitialUnits();
  // Drops the three requests of the start, leaving those of the selected family.
  units.erase(units.begin(), units.begin() + 3);
  EXPECT_EQ(units, GetParam().units);
  for (const std::string& id : GetParam().units)
    EXPECT_TRUE(logs().contains("Interstitial ad failed to load with error:-" + id + "-:No fill")) << id;
  EXPECT_FALSE(a.isLoaded);
  // A chain that failed throughout stays at its last stage. Going back to the custom identifier is
  // left to the next load.
  EXPECT_EQ(a.idStage, IdChainStage::Last);
  EXPECT_EQ(ads::pendingRequests(), 0u);  // stopped
}

INSTANTIATE_TEST_SUITE_P(Table, InterstitialFamilyTest,
                         ::testing::Values(FamilyCase{0, {"inter-custom", "inter-main", "inter-all"}},
                                           FamilyCase{1, {"exit-custom", "exit-main", "exit-all"}},
                                           FamilyCase{2, {"panel-custom", "panel-main", "panel-all"}},
                                           FamilyCase{5, {"inter-custom", "inter-main", "inter-all"}}),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) {
                           return "selector" + std::to_string(info.param.selector);
                         });

TEST_F(AudienceNetworkTest, AFormatTheDeviceDoesNotSupportFailsTheWholeChainWithTheNetworksText) {
  // The default profile can fill requests, so the failures here come from the support settings
  // alone. Both adapters sit on one object and walk their chains independently.
  useProfile("default", {{"facebook.interstitial.supported", "false"}, {"facebook.rewarded.supported", "false"}});
  auto& a = start<AdsFBInterstitialController>();
  auto& v = a.gameObject().addComponent<AdsFB_RewardVideoController>();
  run(1);
  EXPECT_EQ(interstitialUnits(), (Units{"inter-custom", "inter-main", "inter-all"}));
  EXPECT_EQ(videoUnits(), (Units{"video-custom", "video-main", "video-all"}));
  EXPECT_TRUE(
      logs().contains("Interstitial ad failed to load with error:-inter-all-:Ad format not supported on this device"));
  // The rewarded video's line carries no identifier, so its three failures can just be counted,
  // while the interstitial's line can be matched by unit.
  EXPECT_EQ(logs().count("RewardedVideo ad failed to load with error: Ad format not supported on this device"), 3);
  EXPECT_FALSE(a.isLoaded || v.isLoaded);
}

TEST_F(AudienceNetworkTest, SuccessOnTheSecondIdentifierThenShownRestartsAtTheCustomOne) {
  AdIDs::FBInter_CustomID = std::nullopt;  // requested empty: fails as the network does
  // With a fill rate of 1 just the empty identifier can fail, so the chain surely stops at the
  // second one.
  useProfile("default", {{"facebook.interstitial.fill_rate", "1"}});
  auto& a = start<AdsFBInterstitialController>();
  run(2);
  EXPECT_EQ(interstitialUnits(), (Units{"", "inter-main"}));
  EXPECT_TRUE(
      logs().contains("Interstitial ad failed to load with error:--:Invalid placement: the placement ID is empty"));
  EXPECT_TRUE(logs().contains("Interstitial ad loaded."));
  EXPECT_TRUE(a.isLoaded);
  EXPECT_EQ(a.idStage, IdChainStage::Custom);  // a success starts the chain again
  // The stage is already back at the start, but interID still names the unit that was loaded,
  // which is the one shown next.
  EXPECT_EQ(a.interID, "inter-main");

  a.ShowInterstitial();
  EXPECT_TRUE(logs().contains("show fb interestitial"));
  EXPECT_TRUE(logs().contains("DISPOSE"));
  EXPECT_FALSE(a.isLoaded);
  EXPECT_NE(fullScreenLabel().find("Audience Network Interstitial\ninter-main"), std::string::npos);
  EXPECT_TRUE(logs().contains("Interstitial ad logged impression."));
  // Showing starts the next chain within the same call. Just its first, empty request is visible
  // yet, because its failure arrives when time moves on.
  EXPECT_EQ(interstitialUnits(), (Units{"", "inter-main", ""}));  // the next chain, at once

  // The creative shown stays on screen while the next object loads, and answers its clicks.
  run(2);
  EXPECT_TRUE(a.isLoaded);
  EXPECT_TRUE(ui::click(ads::kCreativeOpen));
  EXPECT_TRUE(logs().contains("Interstitial ad clicked."));
  EXPECT_TRUE(ui::click(ads::kCreativeClose));
  // Lets the close take effect before the screen is checked.
  run(0.1);
  EXPECT_EQ(ads::fullScreenCreative(), nullptr);
}

// The mediation manager asks again and again before any answer: each ask disposes the ad in
// flight and requests anew; only the last answer reaches the adapter, and an ad shown meanwhile
// still answers on screen.
TEST_F(AudienceNetworkTest, AskedAgainBeforeTheAnswerOnlyTheLastAnswersAndTheShownAdStillAnswers) {
  // A latency of 0.5 keeps the start's request unanswered while the loop asks five more times.
  useProfile("default", {{"facebook.interstitial.fill_rate", "1"}, {"facebook.interstitial.latency", "0.5"}});
  auto& a = start<AdsFBInterstitialController>();
  for (int i = 0; i < 5; ++i) a.LoadInterstitial();
  // One request from the start and five from the loop. Each ask begins at the custom identifier
  // again, so the unit is the same six times.
  EXPECT_EQ(interstitialUnits(), Units(6, "inter-custom"));
  // The five earlier requests were withdrawn when their ads were disposed, which is why one loaded
  // line follows and not six.
  EXPECT_EQ(ads::pendingRequests(), 1u);
  run(2);
  EXPECT_EQ(logs().count("Interstitial ad loaded."), 1);
  ASSERT_TRUE(a.isLoaded);

  a.ShowInterstitial();
  EXPECT_EQ(logs().count("Interstitial ad logged impression."), 1);
  for (int i = 0; i < 3; ++i) a.LoadInterstitial();
  // Six requests so far, one made by the show itself and three by this loop: 6 + 1 + 3 = 10.
  EXPECT_EQ(interstitialUnits().size(), 10u);
  run(2);
  EXPECT_EQ(logs().count("Interstitial ad loaded."), 2);
  EXPECT_TRUE(a.isLoaded);
  EXPECT_TRUE(ui::click(ads::kCreativeOpen));
  // One click gives one line: the ads requested and disposed since the show add no answer of their
  // own.
  EXPECT_EQ(logs().count("Interstitial ad clicked."), 1);
  EXPECT_TRUE(ui::click(ads::kCreativeClose));
  run(0.1);
  EXPECT_EQ(ads::fullScreenCreative(), nullptr);
  EXPECT_FALSE(logs().contains(kAdsNotInitialized));
}

TEST_F(AudienceNetworkTest, ShowWithNothingLoadedShowsNothingAndStartsANewChain) {
  useProfile("nofill");
  auto& a = start<AdsFBInterstitialController>();
  run(5);
  ASSERT_EQ(interstitialUnits().size(), 3u);
  // With nothing loaded, the show turns into a load, so the list below is the same chain twice.
  a.ShowInterstitial();
  EXPECT_FALSE(logs().contains("show fb interestitial"));
  EXPECT_EQ(ads::fullScreenCreative(), nullptr);
  run(5);
  EXPECT_EQ(interstitialUnits(),
            (Units{"inter-custom", "inter-main", "inter-all", "inter-custom", "inter-main", "inter-all"}));
}

TEST_F(AudienceNetworkTest, DestroyingTheInterstitialObjectDisposesTheAdAndItsAnswerNeverComes) {
  // A latency of 1 makes sure the request is still open when the object is destroyed.
  useProfile("default", {{"facebook.interstitial.fill_rate", "1"}, {"facebook.interstitial.latency", "1"}});
  auto& a = start<AdsFBInterstitialController>();
  engine().destroyImmediate(a.gameObject());
  EXPECT_TRUE(logs().contains("AdsFBInterstitialController was destroyed!"));
  // Runs well past the moment the answer was due, so its absence means that it was dropped and not
  // merely late.
  run(3);
  EXPECT_FALSE(logs().contains("Interstitial ad loaded."));
  EXPECT_FALSE(logs().contains(kAdsNotInitialized));
}

// ---------------------------------------------------------------------------------------------
// Banner

TEST_F(AudienceNetworkTest, BannerLoadsIntoTheManagersFlagAndShowsOnlyOnceLoaded) {
  // The latency leaves a time in which the banner is requested but not loaded, needed for the
  // early showBanner() below.
  useProfile("default", {{"facebook.banner.fill_rate", "1"}, {"facebook.banner.latency", "1"}});
  auto& b = start<AdsFB_BannerController>();
  EXPECT_EQ(unitsRequested(Network::AudienceNetwork, Format::Banner), (Units{"banner-unit"}));
  b.showBanner();  // not loaded yet
  EXPECT_FALSE(b.is_fb_bannershow);
  EXPECT_FALSE(logs().contains("Showing facebook banner ad"));

  run(2);
  EXPECT_TRUE(logs().contains("Ad view loaded."));
  // Whether a banner is loaded is kept in the manager's flag, not in the adapter. loadbanner()
  // requests nothing while it is set, and DestroyBanner() clears it.
  EXPECT_TRUE(AdsMainManagerController::instance->is_facebookbaner);
  EXPECT_FALSE(b.adView->isVisible());
  b.loadbanner();  // loaded: nothing new
  EXPECT_EQ(unitsRequested(Network::AudienceNetwork, Format::Banner).size(), 1u);

  b.showBanner();
  EXPECT_TRUE(logs().contains("Showing facebook banner ad"));
  EXPECT_TRUE(b.is_fb_bannershow);
  EXPECT_TRUE(b.adView->isVisible());
  EXPECT_EQ(b.adView->height(), 50);
  EXPECT_TRUE(logs().contains("Ad view logged impression."));

  // Keeps hold of this view, so that its state can still be checked after DestroyBanner().
  auto shown = b.adView;
  b.DestroyBanner();
  EXPECT_FALSE(b.is_fb_bannershow);
  EXPECT_FALSE(AdsMainManagerController::instance->is_facebookbaner);
  EXPECT_TRUE(shown->isDisposed());
  EXPECT_FALSE(shown->isVisible());
  b.loadbanner();
  // The cleared flag allows a new request. Without the clearing, loadbanner() would still take the
  // banner as loaded.
  EXPECT_EQ(unitsRequested(Network::AudienceNetwork, Format::Banner).size(), 2u);
}

struct PlacementCase {
  int position;  // GameBannerPositionObj
  int screenHeight;
  double density;
  bool shown;
  // In density-independent units, not pixels: at the bottom it is the screen height divided by the
  // density, less the banner's height of 50.
  double y;
};

class BannerPlacementTest : public AudienceNetworkTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(BannerPlacementTest, ShowPlacesTheBannerByThePositionSetting) {
  const PlacementCase& c = GetParam();
  // The size and density are set before the adapter starts. For a height of 1920 and a density of
  // 3 the screen is 640 units high, so a bottom banner begins at 640 - 50 = 590.
  Screen::setSize(1080, c.screenHeight);
  useProfile("default", {{"facebook.banner.fill_rate", "1"}, {"screen_density", std::to_string(c.density)}});
  auto& b = start<AdsFB_BannerController>();
  run(1);
  // Set after loading, which shows that the position is read when the banner is shown and not when
  // it is requested.
  AdsUtils::instance->GameBannerPositionObj = static_cast<AdsUtils::BannerPosition>(c.position);
  b.showBanner();
  EXPECT_TRUE(b.is_fb_bannershow);  // set whatever the position
  EXPECT_EQ(b.adView->isVisible(), c.shown);
  // A banner that is not shown has no position to check, so the 0 in the table's last row is not
  // compared.
  if (c.shown) {
    EXPECT_DOUBLE_EQ(b.adView->x(), 0);
    EXPECT_DOUBLE_EQ(b.adView->y(), c.y);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BannerPlacementTest,
                         ::testing::Values(PlacementCase{0, 1920, 3, true, 590},  // 1920 / 3 - 50
                                           PlacementCase{0, 720, 1, true, 670}, PlacementCase{1, 1920, 3, true, 0},
                                           PlacementCase{2, 1920, 3, false, 0}));

TEST_F(AudienceNetworkTest, BannerFailureClearsTheFlagAndDoesNotRetry) {
  useProfile("nofill");
  auto& b = start<AdsFB_BannerController>();
  // Set by hand while the answer is still due, so the check below proves that the failure clears
  // it and that it was not simply false from the start.
  AdsMainManagerController::instance->is_facebookbaner = true;
  run(3);
  EXPECT_FALSE(AdsMainManagerController::instance->is_facebookbaner);
  EXPECT_TRUE(logs().contains("Ad view failed to load with error: No fill"));
  EXPECT_EQ(unitsRequested(Network::AudienceNetwork, Format::Banner).size(), 1u);
  // The failure left the flag false, so DestroyBanner() returns without disposing the view.
  b.DestroyBanner();  // not loaded: nothing to do
  EXPECT_FALSE(b.adView->isDisposed());
}

TEST_F(AudienceNetworkTest, BannerClickHidesTheAdmobSmartBanner) {
  useProfile("default", {{"facebook.banner.fill_rate", "1"}, {"admob.banner.fill_rate", "1"}});
  AdIDs::AdmobBannerID = "smart-unit";
  GameObject& o = adManagerObject<AdsManagerMainMenu, AdsFB_BannerController>();
  AdsManagerMainMenu& admob = *o.getComponent<AdsManagerMainMenu>();
  AdsFB_BannerController& b = *o.getComponent<AdsFB_BannerController>();
  admob.request_smart_banner();
  run(2);
  ASSERT_TRUE(AdsManagerMainMenu::bannerView && AdsManagerMainMenu::bannerView->isVisible());
  // The position must be one that shows the banner, since there has to be something to click.
  AdsUtils::instance->GameBannerPositionObj = AdsUtils::BannerPosition::TOP;
  b.showBanner();
  // The AdMob banner is on screen too, so the Audience Network one is picked by its network and by
  // being visible.
  GameObject* banner = nullptr;
  for (const auto& c : ads::creatives())
    if (c.network == Network::AudienceNetwork && c.visible) banner = c.object;
  ASSERT_NE(banner, nullptr);
  Transform* body = banner->transform().find(ads::kCreativeOpen);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(ui::clickObject(body->gameObject()));
  EXPECT_TRUE(logs().contains("Ad view clicked."));
  // The click hides the AdMob banner but leaves its view in place, so it can still be asked for
  // its state.
  EXPECT_FALSE(AdsManagerMainMenu::bannerView->isVisible());
}

TEST_F(AudienceNetworkTest, BannerOperationsWithoutTheManagerReportAdsNotInitialized) {
  auto& b = start<AdsFB_BannerController>(false);
  b.loadbanner();
  b.showBanner();
  b.DestroyBanner();
  // Three calls give three lines: each operation reports the absent manager and stops, instead of
  // reaching for its flag.
  EXPECT_EQ(logs().count(kAdsNotInitialized), 3);
  EXPECT_FALSE(b.is_fb_bannershow);
}

// ---------------------------------------------------------------------------------------------
// Rewarded video

TEST_F(AudienceNetworkTest, RewardedNoFillWalksItsChainThenStopsUntilTheManagerAsksAgain) {
  useProfile("nofill");
  auto& v = start<AdsFB_RewardVideoController>();
  run(5);
  EXPECT_EQ(videoUnits(), (Units{"video-custom", "video-main", "video-all"}));
  EXPECT_EQ(logs().count("RewardedVideo ad failed to load with error: No fill"), 3);
  EXPECT_FALSE(v.isLoaded);
  EXPECT_EQ(ads::pendingRequests(), 0u);
  // After a failed chain the adapter does not try again by itself. A new ask walks the three
  // identifiers from the custom one, making 3 + 3 = 6 requests.
  v.LoadRewardedVideo();
  run(5);
  EXPECT_EQ(videoUnits().size(), 6u);
  EXPECT_EQ(videoUnits()[3], "video-custom");
}

TEST_F(AudienceNetworkTest, RewardedSuccessLeavesTheMarkersAndShowWithNothingLoadedRestartsTheChain) {
  AdIDs::FBVideoID_Custom = std::nullopt;
  useProfile("default", {{"facebook.rewarded.fill_rate", "1"}});
  auto& v = start<AdsFB_RewardVideoController>();
  run(3);
  EXPECT_EQ(videoUnits(), (Units{"", "video-main"}));
  EXPECT_TRUE(logs().contains("RewardedVideo ad loaded."));
  EXPECT_TRUE(v.isLoaded);
  // Differs from the interstitial, which goes back to the custom stage on success. Here the stage
  // stays until a show with nothing loaded resets it.
  EXPECT_EQ(v.idStage, IdChainStage::Second);  // left where it was

  // Set by hand to reach the branch for nothing loaded while the stage is still at the second
  // identifier. The empty third request below proves the restart: going on from there would have
  // asked for the catch-all one.
  v.isLoaded = false;
  v.ShowRewardedVideo();  // nothing loaded: clear the markers and load
  EXPECT_EQ(ads::fullScreenCreative(), nullptr);
  EXPECT_EQ(videoUnits(), (Units{"", "video-main", ""}));
}

TEST_F(AudienceNetworkTest, RewardedVideoPaysOnceOnCompleteBeforeTheCompleteLine) {
  // The countdown of 5 places the two checks on either side of the end: after 3 nothing is paid,
  // after 3 + 3 = 6 the reward is there.
  useProfile("default", {{"facebook.rewarded.fill_rate", "1"}, {"facebook.rewarded.countdown", "5"}});
  auto& v = start<AdsFB_RewardVideoController>();
  run(3);
  ASSERT_TRUE(v.isLoaded);
  v.ShowRewardedVideo();
  EXPECT_FALSE(v.isLoaded);
  EXPECT_NE(fullScreenLabel().find("Audience Network Rewarded video\nvideo-custom"), std::string::npos);
  EXPECT_TRUE(logs().contains("RewardedVideo ad logged impression."));
  // Taken after the show, so the comparison below covers the time while the video plays.
  const std::size_t before = videoUnits().size();
  run(3);
  EXPECT_EQ(rewards, 0);                   // still counting down
  EXPECT_EQ(videoUnits().size(), before);  // nothing loads after the show here
  run(3);
  EXPECT_EQ(rewards, 1);
  // lineOf() gives -1 for an absent line, so its presence is made sure before the order of the two
  // lines is compared.
  ASSERT_GE(lineOf("RewardedVideo ad complete"), 0);
  EXPECT_LT(lineOf("Manager Controller Give Reward."), lineOf("RewardedVideo ad complete"));
  EXPECT_TRUE(ui::click(ads::kCreativeClose));
  run(0.5);
  EXPECT_TRUE(logs().contains("RewardedVideo ad Close"));
  // Closing comes after completion and must not pay a second time.
  EXPECT_EQ(rewards, 1);
}

TEST_F(AudienceNetworkTest, RewardedVideoSkippedPaysNothing) {
  useProfile("default", {{"facebook.rewarded.fill_rate", "1"}, {"facebook.rewarded.countdown", "5"}});
  auto& v = start<AdsFB_RewardVideoController>();
  run(3);
  v.ShowRewardedVideo();
  run(1);
  EXPECT_TRUE(ui::click(ads::kCreativeSkip));
  // Together with the 1 before the skip this passes the countdown of 5, so a reward that was still
  // pending would have shown up by now.
  run(6);
  EXPECT_EQ(rewards, 0);
  EXPECT_FALSE(logs().contains("RewardedVideo ad complete"));
  EXPECT_TRUE(logs().contains("RewardedVideo ad Close"));
}

TEST_F(AudienceNetworkTest, EveryIdentifierMissingIsRequestedEmptyAndFailsWithoutACrash) {
  // Clears the identifiers the fixture's constructor set, and must run before the adapters start.
  AdIDs::reset();
  useProfile("default");
  adManagerObject<AdsFBInterstitialController, AdsFB_BannerController, AdsFB_RewardVideoController>();
  run(3);
  // The chain moves by stage and not by comparing identifiers, so three equal, empty ones are
  // still requested in turn. The banner has a single identifier and makes one request.
  EXPECT_EQ(interstitialUnits(), (Units{"", "", ""}));
  EXPECT_EQ(videoUnits(), (Units{"", "", ""}));
  EXPECT_EQ(unitsRequested(Network::AudienceNetwork, Format::Banner), (Units{""}));
  EXPECT_TRUE(logs().contains("Ad view failed to load with error: Invalid placement: the placement ID is empty"));
  EXPECT_FALSE(AdsFBInterstitialController::instance->isLoaded);
  EXPECT_FALSE(AdsFB_RewardVideoController::instance->isLoaded);
  EXPECT_FALSE(logs().contains(kAdsNotInitialized));
}

}  // namespace
}  // namespace ql::test
