// Tests of the AdMob adapter on the sandbox network: start-up requests, the interstitial's
// identifier markers and retry, banners shown and hidden, the big banner and the native panel,
// rewarded videos paying only on the rewarded event, and the AdmobFill switch.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ads/ad_guard.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "ads/ads_utils.h"
#include "ads/sandbox_fixture.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "sdk/state.h"
#include "startup/ad_ids.h"

using namespace quillon;

namespace ql::test {
namespace {

using ads::Format;
using ads::Network;

// Fixture of the adapter tests. The constructor calls setUp(), so each test begins with the same
// switches and unit identifiers, and resetStatics() brings that state back inside a test that
// starts the adapter more than once.
class AdmobTest : public SandboxTest {
 protected:
  AdmobTest() { setUp(); }

  // The static state as every test here begins with it (again after resetAllStatics).
  void setUp() {
    QuillonAds::AdmobFill = true;
    ZebAdSdk::UtilsZebSdk::isDebugOn = true;
    // Every unit has its own readable identifier, so a recorded request list such as inter-main,
    // inter-custom shows which unit was asked for and in what order.
    AdIDs::AdmobNormalBannerID = "normal-unit";
    AdIDs::AdmobBannerID = "smart-unit";
    AdIDs::AdmobInterID = "inter-main";
    AdIDs::AdmobInter_CustomID = "inter-custom";
    AdIDs::AdmobInter_HighID = "inter-high";
    AdIDs::AdmobVideoID = "video-unit";
    countRewards();
  }
  void resetStatics() {
    // The reset has to come first: it would wipe the switches and identifiers that setUp()
    // assigns.
    quillon::sdk::resetAll();
    setUp();
  }

  // The ad manager object with the manager, the banner positions and the AdMob adapter, started.
  AdsManagerMainMenu& start(bool withManager = true) { return startAdapter<AdsManagerMainMenu>(withManager); }

  // A view that was never created counts as not visible, so the checks also work before the first
  // request for that banner.
  bool visible(const std::shared_ptr<ads::admob::BannerView>& v) const { return v && v->isVisible(); }

  // A rewarded video loads after 0.5 s, the normal banner after 3 s; returns after 1 s.
  AdsManagerMainMenu& startWithVideoLoadedBeforeTheBanner() {
    useProfile("default", {{"admob.banner.fill_rate", "1"},
                           {"admob.banner.latency", "3"},
                           {"admob.rewarded.fill_rate", "1"},
                           {"admob.rewarded.latency", "0.5"}});
    AdsManagerMainMenu& a = start();
    // One second falls between the two answers: the video's at 0.5 s has come, the banner's at 3 s
    // is still pending. A caller that runs 3 s more reaches 4 s and so sees the banner handler run
    // with a video already loaded.
    run(1);
    return a;
  }
};

TEST_F(AdmobTest, StartRequestsTheVideoTheInterstitialAndTheNormalBannerInThatOrder) {
  AdsManagerMainMenu& a = start();
  EXPECT_EQ(AdsManagerMainMenu::instance.get(), &a);
  // The test runs no time after start(), so the list holds what start-up itself asked for and no
  // retry caused by an answer.
  const auto r = ads::requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].format, Format::Rewarded);
  EXPECT_EQ(r[0].unitId, "video-unit");
  EXPECT_EQ(r[1].format, Format::Interstitial);
  EXPECT_EQ(r[1].unitId, "inter-main");  // request_interestitial starts at the last unit
  EXPECT_EQ(r[2].format, Format::Banner);
  EXPECT_EQ(r[2].unitId, "normal-unit");
  // Start-up begins at the last stage of the identifier chain, which is why a failed first request
  // has no further unit to fall back on.
  EXPECT_EQ(a.idStage, IdChainStage::Last);
  // One check for three flags: none may be set while no answer has come.
  EXPECT_FALSE(a.is_admobban_show || a.check_interestitialAdmob || a.check_VideoAdmob);
}

// With the nofill profile the start-up interstitial fails at the last stage. Five seconds later
// there is still one request, so nothing retries by itself.
TEST_F(AdmobTest, AFailedInterstitialRequestEndsTheChainAtOnce) {
  useProfile("nofill");
  AdsManagerMainMenu& a = start();
  run(5);
  EXPECT_EQ(unitsRequested(Network::AdMob, Format::Interstitial), (std::vector<std::string>{"inter-main"}));
  EXPECT_FALSE(a.check_interestitialAdmob);
  a.request_interestitial();
  run(5);
  // Two requests in total: one from start-up and one from the explicit call above. The second
  // failure adds none either.
  EXPECT_EQ(unitsRequested(Network::AdMob, Format::Interstitial).size(), 2u);
}

TEST_F(AdmobTest, CleardMarkersWalkCustomHighThenMainAndStop) {
  useProfile("nofill");
  AdsManagerMainMenu& a = start();
  // Lets the start-up request fail first, so that its answer cannot move the chain that is set up
  // by hand below.
  run(2);
  // Start-up never enters the chain at its beginning, so the test puts the stage there itself and
  // then calls the request method that reads it.
  a.idStage = IdChainStage::Custom;
  a.Request_AdmobInterestitial();
  run(5);
  // The first inter-main is start-up's. The other three are the walk: custom fails, high is tried,
  // high fails, main is tried, and after main fails the list stays at four although time was left.
  EXPECT_EQ(unitsRequested(Network::AdMob, Format::Interstitial),
            (std::vector<std::string>{"inter-main", "inter-custom", "inter-high", "inter-main"}));
}

TEST_F(AdmobTest, ShowingTheInterstitialRequestsTheNextAndItsEventsStillCome) {
  useProfile("default", {{"admob.interstitial.fill_rate", "1"}});
  AdsManagerMainMenu& a = start();
  run(2);
  ASSERT_TRUE(a.check_interestitialAdmob);
  EXPECT_TRUE(logs().contains("Interstitial_HandleAdLoaded event received."));
  // Showing uses up the loaded ad: the flag falls and the next request goes out within the same
  // call, before a frame has run. The checks below therefore come before the next run().
  a.show_interestitial();
  EXPECT_TRUE(logs().contains("show Admob interestitial"));
  EXPECT_FALSE(a.check_interestitialAdmob);
  EXPECT_NE(fullScreenLabel().find("inter-main"), std::string::npos);
  EXPECT_EQ(unitsRequested(Network::AdMob, Format::Interstitial).size(), 2u);  // the next, at once
  run(0.1);
  // This line arrives 0.1 s after the show, while the creative is still open, so it does not mark
  // the end of the ad. The Closed line further down does.
  EXPECT_TRUE(logs().contains("Interestital_HandleAdClosing event received"));
  run(2);
  EXPECT_TRUE(a.check_interestitialAdmob);  // the next one loaded while this one is on screen
  // The old ad is closed only after its successor has loaded, which shows that replacing the
  // stored ad does not cut off the events of the one on screen.
  EXPECT_TRUE(ui::click(ads::kCreativeClose));
  run(0.1);
  EXPECT_TRUE(logs().contains("Interstitial_HandleAdClosed event received"));
  EXPECT_FALSE(logs().contains("Interstitial_HandleAdLeftApplication event received"));
}

TEST_F(AdmobTest, ShowInterstitialWithNothingLoadedShowsNothingAndRequestsNothing) {
  useProfile("nofill");
  AdsManagerMainMenu& a = start();
  run(2);
  a.show_interestitial();
  // The line is logged even with nothing loaded, so it proves only that the call arrived. The two
  // checks below prove that it had no effect.
  EXPECT_TRUE(logs().contains("show Admob interestitial"));
  EXPECT_EQ(ads::fullScreenCreative(), nullptr);
  // The single request is start-up's. Showing asks for the next ad only when there was one to
  // show.
  EXPECT_EQ(unitsRequested(Network::AdMob, Format::Interstitial).size(), 1u);
}

TEST_F(AdmobTest, NormalBannerLoadedWhileUnwantedIsHiddenAndShownLaterWithoutARequest) {
  useProfile("default", {{"admob.banner.fill_rate", "1"}});
  AdsManagerMainMenu& a = start();
  EXPECT_TRUE(logs().contains("request to normal banner"));
  run(2);
  EXPECT_TRUE(a.checknormalbanner);
  EXPECT_TRUE(AdsMainManagerController::instance->is_admobbaner);
  // Start-up requests the banner while is_admobban_show is still false, so the load handler
  // records the banner as loaded but keeps the view hidden.
  EXPECT_FALSE(visible(AdsManagerMainMenu::nml_bannerView));
  EXPECT_TRUE(logs().contains("HandleAdLoaded event received."));
  a.show_normal_banner();
  EXPECT_TRUE(a.is_admobban_show);
  EXPECT_TRUE(visible(AdsManagerMainMenu::nml_bannerView));
  a.hide_normal_banner();
  EXPECT_FALSE(a.is_admobban_show);
  EXPECT_FALSE(visible(AdsManagerMainMenu::nml_bannerView));
  a.request_normal_banner();  // loaded: shown, not requested again
  EXPECT_TRUE(visible(AdsManagerMainMenu::nml_bannerView));
  // Start-up's request is the only one: showing, hiding and asking again all work on the view that
  // is already loaded.
  EXPECT_EQ(unitsRequested(Network::AdMob, Format::Banner).size(), 1u);
}

TEST_F(AdmobTest, NormalBannerFailureClearsItsFlagsSoTheNextRequestLoads) {
  useProfile("nofill");
  AdsManagerMainMenu& a = start();
  // Set by hand so that the failure handler has something to clear. Otherwise the check below
  // could pass on a flag that was never set.
  AdsMainManagerController::instance->is_admobbaner = true;
  run(2);
  EXPECT_FALSE(a.checknormalbanner);
  EXPECT_FALSE(AdsMainManagerController::instance->is_admobbaner);
  EXPECT_TRUE(logs().contains("HandleFailedToReceiveAd event received with message: No fill."));
  a.request_normal_banner();
  // With checknormalbanner cleared, the call goes to the network again instead of showing a loaded
  // view: start-up's request plus this one make two.
  EXPECT_EQ(unitsRequested(Network::AdMob, Format::Banner).size(), 2u);
}

TEST_F(AdmobTest, NormalBannerLoadingWhileAVideoIsLoadedLeavesTheVideoForItsPlacement) {
  AdsManagerMainMenu& a = startWithVideoLoadedBeforeTheBanner();
  ASSERT_TRUE(a.check_VideoAdmob);
  EXPECT_EQ(ads::fullScreenCreative(), nullptr);
  // The helper stopped at 1 s, so this carries the clock past the banner's answer at 3 s. The log
  // check below confirms that the handler really ran before its effects are judged.
  run(3);
  EXPECT_TRUE(logs().contains("HandleAdLoaded event received."));
  EXPECT_TRUE(a.checknormalbanner);
  EXPECT_TRUE(a.check_VideoAdmob) << "the video is still loaded";
  EXPECT_EQ(ads::fullScreenCreative(), nullptr) << "a banner's answer shows no video";
}

TEST_F(AdmobTest, BannerAndVideoAnsweringInOneFrameShowNothingAndKeepTheVideoLoaded) {
  useProfile("nofill");
  AdsManagerMainMenu& a = start();
  // Start-up's own requests must have failed before the profile changes, so that the answers
  // awaited below belong to the two new requests alone.
  run(2);
  ASSERT_FALSE(a.checknormalbanner || a.check_VideoAdmob);
  // Both answers come in one frame, the banner's first.
  useProfile("default", {{"admob.banner.fill_rate", "1"},
                         {"admob.banner.latency", "0.5"},
                         {"admob.rewarded.fill_rate", "1"},
                         {"admob.rewarded.latency", "0.5"}});
  // Both requests are made without a frame between them and with the same latency of 0.5 s, so the
  // order of the calls puts the banner's answer first.
  a.request_normal_banner();
  a.request_rewardvideo();
  run(1);
  EXPECT_TRUE(logs().contains("onvideo load"));
  EXPECT_TRUE(a.checknormalbanner);
  EXPECT_TRUE(a.check_VideoAdmob);
  EXPECT_EQ(ads::fullScreenCreative(), nullptr);
}

TEST_F(AdmobTest, AReplacedBannerViewsAnswerIsDropped) {
  useProfile("default", {{"admob.banner.fill_rate", "1"}});
  AdsManagerMainMenu& a = start();
  a.request_normal_banner();  // not loaded yet: the first view is destroyed and replaced
  run(2);
  // Two requests went out but one loaded line was written: the answer for the destroyed view never
  // reaches the handler. If it did, a stale answer could mark the new view as loaded too early.
  EXPECT_EQ(logs().count("HandleAdLoaded event received."), 1);
  EXPECT_EQ(unitsRequested(Network::AdMob, Format::Banner).size(), 2u);
}

TEST_F(AdmobTest, SmartBannerStaysOnScreenAndItsFlagNeverFallsBack) {
  useProfile("default", {{"admob.banner.fill_rate", "1"}});
  AdsManagerMainMenu& a = start();
  // Start-up asks only for the normal banner, so the smart one needs its own request.
  a.request_smart_banner();
  EXPECT_TRUE(logs().contains("request to smart banner"));
  run(2);
  EXPECT_TRUE(a.checksmartbanner);
  // Unlike the normal banner, this one becomes visible on loading, with no show call in between.
  EXPECT_TRUE(visible(AdsManagerMainMenu::bannerView));
  a.hidebanner();
  EXPECT_FALSE(visible(AdsManagerMainMenu::bannerView));
  a.request_smart_banner();
  EXPECT_TRUE(visible(AdsManagerMainMenu::bannerView));
  // One request for each kind: the second request_smart_banner() found the banner loaded and only
  // made it visible again.
  EXPECT_EQ(unitsRequested(Network::AdMob, Format::Banner), (std::vector<std::string>{"normal-unit", "smart-unit"}));

  useProfile("nofill");
  // Cleared by hand because a banner marked as loaded would just be shown, and no request would be
  // left to fail.
  a.checksmartbanner = false;
  a.request_smart_banner();
  run(2);
  EXPECT_TRUE(logs().contains("HandleFailedToReceiveAd event received with message: No fill."));
  EXPECT_FALSE(a.checksmartbanner);
}

TEST_F(AdmobTest, BigBannerHidesTheSmallOnesAndShowsTheLoadedOneForAnyUnit) {
  useProfile("default", {{"admob.banner.fill_rate", "1"}});
  AdsManagerMainMenu& a = start();
  run(2);
  a.show_normal_banner();
  ASSERT_TRUE(visible(AdsManagerMainMenu::nml_bannerView));
  // The normal banner is on screen at this point, so the later check that it is hidden is about
  // the big banner's arrival and not about a view that was never shown.
  a.request_Big_banner("big-loading");
  EXPECT_TRUE(logs().contains("request to big banner"));
  run(2);
  EXPECT_TRUE(a.checkbigbanner);
  EXPECT_TRUE(AdsManagerMainMenu::IsBigBannerShowing);
  EXPECT_TRUE(logs().contains("BigHandleAdLoaded event received."));
  EXPECT_FALSE(visible(AdsManagerMainMenu::nml_bannerView));
  EXPECT_TRUE(visible(AdsManagerMainMenu::big_bannerView));

  a.hide_Big_banner();
  EXPECT_TRUE(logs().contains("hide big banner"));
  EXPECT_FALSE(visible(AdsManagerMainMenu::big_bannerView));
  EXPECT_TRUE(AdsManagerMainMenu::IsBigBannerShowing);  // left as it was
  a.request_Big_banner("big-panel");
  EXPECT_TRUE(visible(AdsManagerMainMenu::big_bannerView));
  // The second call named big-panel, but the loaded view still belongs to big-loading: while a big
  // banner is loaded, the identifier passed in is not used.
  EXPECT_EQ(AdsManagerMainMenu::big_bannerView->adUnitId(), "big-loading");
  // The two are start-up's normal banner and big-loading. No request was made for big-panel.
  EXPECT_EQ(unitsRequested(Network::AdMob, Format::Banner).size(), 2u);
}

TEST_F(AdmobTest, ShowBigBannerWantsItEvenWhenNothingIsLoaded) {
  AdsManagerMainMenu& a = start();
  // Start-up requests no big banner, so this call can only record that one is wanted.
  a.show_Big_banner();
  EXPECT_TRUE(AdsManagerMainMenu::IsBigBannerShowing);
  EXPECT_FALSE(visible(AdsManagerMainMenu::big_bannerView));
}

TEST_F(AdmobTest, BigBannerFailureTellsTheNativePanel) {
  useProfile("nofill");
  for (bool fbFailed : {true, false}) {
    // Each round starts from fresh static state, since the flags and hooks of the round before
    // would otherwise carry over into this one.
    resetStatics();
    useProfile("nofill");
    bool admobFail = false;
    int gifs = 0, readyRoutines = 0;
    // The hooks capture this round's local variables by reference, so they are set again in every
    // round, before the adapter that calls them is started.
    AdmobNativePanelLink::setAdmobFail = [&] { admobFail = true; };
    AdmobNativePanelLink::fbFail = [&] { return fbFailed; };
    AdmobNativePanelLink::showGif = [&] { ++gifs; };
    AdmobNativePanelLink::ReadyToNative = [&]() -> Routine {
      ++readyRoutines;
      // Makes the lambda a coroutine, as its Routine return type needs, that ends right after
      // counting.
      co_return;
    };
    AdsManagerMainMenu& a = start();
    a.request_Big_banner("big-unit");
    run(2);
    EXPECT_FALSE(a.checkbigbanner);
    EXPECT_TRUE(admobFail);
    // The failure handler takes one of two ways. With fbFailed true both networks have failed, so
    // the gif is shown once and no routine runs; with false the gif count stays 0 and the routine
    // runs once.
    EXPECT_EQ(gifs, fbFailed ? 1 : 0);
    EXPECT_EQ(readyRoutines, fbFailed ? 0 : 1);
    EXPECT_TRUE(logs().contains("BigHandleFailedToReceiveAd event received with message: No fill."));
    // Removes this round's adapter at once, so that the next round does not start a second one
    // beside it.
    engine().destroyImmediate(a.gameObject());
  }
}

TEST_F(AdmobTest, BigBannerFailureWithoutTheNativePanelIsReportedNotThrown) {
  useProfile("nofill");
  AdsManagerMainMenu& a = start();
  a.request_Big_banner("big-unit");
  run(2);
  EXPECT_TRUE(logs().contains(kAdsNotInitialized));
  // The handler stops where it needs the panel, before it writes its own line. The error is
  // reported in the log and the test goes on running.
  EXPECT_FALSE(logs().containsSubstring("BigHandleFailedToReceiveAd"));
}

TEST_F(AdmobTest, RewardedVideoPaysOnlyOnTheRewardedEventAndOnce) {
  useProfile("nofill");
  AdsManagerMainMenu& a = start();
  // Each pass asks for the video again. Were the handlers attached anew on every request, the
  // single reward checked at the end would come out as several.
  for (int i = 0; i < 4; ++i) {
    run(2);
    a.request_rewardvideo();
  }
  // Five requests have been made, start-up's and four from the loop, but the last had no time to
  // run. That leaves four answers certain.
  EXPECT_GE(logs().count("onvideo failedtoload"), 4);
  useProfile("default", {{"admob.rewarded.fill_rate", "1"}, {"admob.rewarded.countdown", "5"}});
  a.request_rewardvideo();
  run(2);
  ASSERT_TRUE(a.check_VideoAdmob);
  EXPECT_TRUE(logs().contains("onvideo load"));
  EXPECT_TRUE(a.getisrewardvideoavailable());

  // Skipped: no reward.
  a.showrewardvideo();
  // Showing uses up the video, so the flag falls at once and a second show needs a new request
  // first.
  EXPECT_FALSE(a.check_VideoAdmob);
  run(1);
  EXPECT_TRUE(logs().contains("onvideo adopened"));
  EXPECT_TRUE(ui::click(ads::kCreativeSkip));
  // Runs past the 5 s countdown, so a reward that was merely delayed by the skip would still be
  // noticed.
  run(6);
  EXPECT_EQ(rewards, 0);

  // Watched to the end: one reward, although the handlers were asked for many times.
  a.request_rewardvideo();
  run(2);
  a.showrewardvideo();
  // Just over the 5 s countdown, so the reward is due while the video is still open and before
  // anything is clicked.
  run(5.5);
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(logs().count("onvideo give reward"), 1);
  // Closing after the reward must not pay a second time, which the last check confirms.
  EXPECT_TRUE(ui::click(ads::kCreativeClose));
  run(1);
  EXPECT_EQ(rewards, 1);
}

TEST_F(AdmobTest, MissingIdentifiersAreRequestedEmptyAndFailAsTheNetworkWould) {
  // Takes away the identifiers that setUp() assigned, before start-up reads them.
  AdIDs::reset();
  AdsManagerMainMenu& a = start();
  run(2);
  EXPECT_EQ(unitsRequested(Network::AdMob, Format::Rewarded), (std::vector<std::string>{""}));
  EXPECT_TRUE(
      logs().contains("HandleFailedToReceiveAd event received with message: Invalid request: the ad unit ID is empty"));
  EXPECT_TRUE(logs().contains("onvideo failedtoload"));
  EXPECT_FALSE(a.check_interestitialAdmob);
}

TEST_F(AdmobTest, HandlersThatReachAMissingManagerReportAdsNotInitialized) {
  useProfile("default", {{"admob.banner.fill_rate", "1"}});
  AdsManagerMainMenu& a = start(false);
  run(2);
  EXPECT_TRUE(logs().contains(kAdsNotInitialized));
  EXPECT_TRUE(a.checknormalbanner);  // set before the manager was reached
  // The handler stops at the missing manager, so its own line, which comes later, is not written.
  EXPECT_FALSE(logs().contains("HandleAdLoaded event received."));
}

// ---------------------------------------------------------------------------------------------
// The AdmobFill switch

struct FillCase {
  // Also becomes the name of the generated test, so it must be unique in the table and consist of
  // letters, digits and underscores.
  const char* name;
  std::function<void(AdsManagerMainMenu&)> prepare;  // with AdMob on
  std::function<void(AdsManagerMainMenu&)> op;
  bool blocked;  // AdmobFill off stops it
};

// What an operation can change, as far as the table is concerned. The default comparison covers
// every field, so a new kind of effect has to get a field here before the table test can notice
// it.
struct Snapshot {
  std::size_t requests;
  bool normal, smart, big, fullScreen, wantNormal, videoFlag, interFlag, bigWanted;
  bool operator==(const Snapshot&) const = default;
};

class AdmobFillTest : public AdmobTest, public ::testing::WithParamInterface<FillCase> {
 protected:
  Snapshot snapshot(AdsManagerMainMenu& a) {
    // The values are matched to the fields by position. All but the first are bool, so two swapped
    // lines would still compile and only mislabel the result.
    return {ads::requests().size(),
            visible(AdsManagerMainMenu::nml_bannerView),
            visible(AdsManagerMainMenu::bannerView),
            visible(AdsManagerMainMenu::big_bannerView),
            ads::fullScreenCreative() != nullptr,
            a.is_admobban_show,
            a.check_VideoAdmob,
            a.check_interestitialAdmob,
            AdsManagerMainMenu::IsBigBannerShowing};
  }
  // Everything loaded; the normal banner loaded and hidden.
  AdsManagerMainMenu& loaded() {
    useProfile(
        "default",
        {{"admob.banner.fill_rate", "1"}, {"admob.interstitial.fill_rate", "1"}, {"admob.rewarded.fill_rate", "1"}});
    AdsManagerMainMenu& a = start();
    // Start-up's answers must be in before prepare() runs, because some cases clear a loaded flag
    // that a late answer would set again. The second run lets the requests of prepare() finish
    // before the first snapshot.
    run(2);
    GetParam().prepare(a);
    run(2);
    return a;
  }
};

TEST_P(AdmobFillTest, OffBlocksExactlyTheListedOperations) {
  // The round with the switch on proves that the operation changes something from this starting
  // point. Without it, an unchanged snapshot in the other round would prove nothing.
  for (bool fill : {true, false}) {
    SCOPED_TRACE(fill ? "AdmobFill on" : "AdmobFill off");
    resetStatics();
    AdsManagerMainMenu& a = loaded();
    const Snapshot before = snapshot(a);
    // Switched only after loading and the first snapshot, so that it can affect the operation
    // alone and not its preparation.
    QuillonAds::AdmobFill = fill;
    GetParam().op(a);
    // A request counts at once, but a banner or flag changes only when the answer arrives, so the
    // second snapshot waits for it.
    run(2);
    const Snapshot after = snapshot(a);
    // An operation that is not listed as blocked must have its effect in both rounds; a blocked
    // one only with the switch on.
    if (fill || !GetParam().blocked) EXPECT_NE(before, after) << "the operation has an effect";
    else EXPECT_EQ(before, after) << "the operation did something";
    engine().destroyImmediate(a.gameObject());
  }
}

// For operations that need nothing beyond what start-up has loaded.
void none(AdsManagerMainMenu&) {}

INSTANTIATE_TEST_SUITE_P(
    Table, AdmobFillTest,
    ::testing::Values(FillCase{"request_normal_banner", none, [](auto& a) { a.request_normal_banner(); }, true},
                      FillCase{"show_normal_banner", none, [](auto& a) { a.show_normal_banner(); }, true},
                      FillCase{"hide_normal_banner", [](auto& a) { a.show_normal_banner(); },
                               [](auto& a) { a.hide_normal_banner(); }, true},
                      FillCase{"request_smart_banner", none, [](auto& a) { a.request_smart_banner(); }, true},
                      FillCase{"showsmartbanner",
                               [](auto& a) {
                                 a.request_smart_banner();
                                 // The banner must be loaded before it is hidden, so this case
                                 // waits here instead of relying on the run after prepare(). The
                                 // lambda has no fixture at hand and therefore drives the engine
                                 // directly.
                                 Engine::current().runFor(2);
                                 ads::waitForEvents();
                                 Engine::current().runFrames(2);
                                 a.hidebanner();
                               },
                               [](auto& a) { a.showsmartbanner(); }, true},
                      FillCase{"hidebanner", [](auto& a) { a.request_smart_banner(); }, [](auto& a) { a.hidebanner(); },
                               true},
                      FillCase{"request_Big_banner", none, [](auto& a) { a.request_Big_banner("big"); }, true},
                      FillCase{"request_interestitial", [](auto& a) { a.check_interestitialAdmob = false; },
                               [](auto& a) { a.request_interestitial(); }, true},
                      FillCase{"Request_AdmobInterestitial", [](auto& a) { a.check_interestitialAdmob = false; },
                               [](auto& a) { a.Request_AdmobInterestitial(); }, true},
                      FillCase{"request_rewardvideo", [](auto& a) { a.check_VideoAdmob = false; },
                               [](auto& a) { a.request_rewardvideo(); }, true},
                      FillCase{"showrewardvideo", none, [](auto& a) { a.showrewardvideo(); }, true},
                      FillCase{"show_Big_banner",
                               [](auto& a) {
                                 a.request_Big_banner("big");
                                 Engine::current().runFor(2);
                                 ads::waitForEvents();
                                 Engine::current().runFrames(2);
                                 a.hide_Big_banner();
                                 // Hiding leaves this flag set, so it is cleared by hand. The
                                 // operation then changes both the flag and the view's visibility.
                                 AdsManagerMainMenu::IsBigBannerShowing = false;
                               },
                               [](auto& a) { a.show_Big_banner(); }, false},
                      FillCase{"hide_Big_banner", [](auto& a) { a.request_Big_banner("big"); },
                               [](auto& a) { a.hide_Big_banner(); }, false},
                      FillCase{"show_interestitial", none, [](auto& a) { a.show_interestitial(); }, false}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

TEST_F(AdmobTest, StartWithAdmobFillOffRequestsNothing) {
  // Has to be set before start(), since the requests are made during start-up.
  QuillonAds::AdmobFill = false;
  start();
  run(3);
  EXPECT_TRUE(ads::requests().empty());
}

TEST_F(AdmobTest, AdmobFillOffSkipsTheVideoShowInsideTheNormalBannerHandler) {
  AdsManagerMainMenu& a = startWithVideoLoadedBeforeTheBanner();
  ASSERT_TRUE(a.check_VideoAdmob);
  // Switched off while the banner's answer is still pending. The answer is handled all the same
  // and marks the banner as loaded, so the switch stops new operations and not answers already on
  // their way.
  QuillonAds::AdmobFill = false;
  run(3);
  EXPECT_TRUE(a.checknormalbanner);
  EXPECT_TRUE(a.check_VideoAdmob);
  EXPECT_EQ(ads::fullScreenCreative(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Threading: the network raises its events on its own thread; the handlers run on the main one.

// Notes the lines written off the main thread.
class ThreadNotingSink : public LogSink {
 public:
  void write(const LogLine& line) override {
    // Lines can arrive from several threads at once, so the list is guarded. isMainThread() is
    // asked here because write() runs on the thread that logged the line.
    std::lock_guard lock(mutex_);
    ++lines_;
    if (!isMainThread()) offMain_.push_back(line.text);
  }
  // Returns a copy made under the lock, so the caller can read it while other threads go on
  // logging.
  std::vector<std::string> offMain() const {
    std::lock_guard lock(mutex_);
    return offMain_;
  }

 private:
  mutable std::mutex mutex_;
  int lines_ = 0;
  std::vector<std::string> offMain_;
};

// Runs a step every frame.
class Hammer : public Behaviour {
 public:
  std::function<void(int)> step;
  int frame = 0;
  // The step receives the frame number from before the increment, so it counts from 0. It must be
  // set before the first update, because calling an empty std::function throws.
  void update() override { step(frame++); }
};

TEST_F(AdmobTest, HandlersRunOnTheMainThreadWhileLoadsAndShowsHammerTheNetwork) {
  // Half the requests fill, every answer comes in the frame after the request.
  useProfile("flaky", {{"admob.banner.latency", "0"},
                       {"admob.interstitial.latency", "0"},
                       {"admob.rewarded.latency", "0"},
                       {"admob.rewarded.countdown", "0"}});
  auto sink = std::make_shared<ThreadNotingSink>();
  // Added before start(), so that lines written during start-up are checked too.
  log::addSink(sink);
  AdsManagerMainMenu& a = start();

  // A listener of the network's own, beside the adapter's: where do the events come from?
  std::atomic<int> events{0}, eventsOffMain{0};
  // Runs on whichever thread raises the event, which is why both counters are atomic.
  auto note = [&] {
    ++events;
    if (!isMainThread()) ++eventsOffMain;
  };
  auto video = ads::admob::RewardBasedVideoAd::Instance();
  video->OnAdLoaded += [&](const ads::admob::EventArgs&) { note(); };
  video->OnAdFailedToLoad += [&](const ads::admob::AdFailedToLoadEventArgs&) { note(); };

  Hammer& h = engine().activeScene()->createObject("Hammer").addComponent<Hammer>();
  h.step = [&](int i) {
    // A cycle of four frames: requests, hide and close, shows, hide and close. With answers due a
    // frame after the request, they keep arriving between and during the other steps.
    switch (i % 4) {
      case 0:  // requests (the answers come during the next frames)
        // A banner marked as loaded would only be shown again, and the network would get no new
        // banner requests.
        a.checknormalbanner = a.checksmartbanner = a.checkbigbanner = false;  // load anew
        a.request_normal_banner();
        a.request_smart_banner();
        // Here i is a multiple of 4, so the unit alternates: 0 gives big-b, 4 gives big-a, 8 gives
        // big-b again.
        a.request_Big_banner(i % 8 ? "big-a" : "big-b");
        a.request_interestitial();
        a.request_rewardvideo();
        break;
      case 2:  // shows, while the answers of the show's own requests arrive
        a.show_interestitial();
        a.showrewardvideo();
        a.show_normal_banner();
        a.showsmartbanner();
        a.show_Big_banner();
        break;
      default:
        a.hide_normal_banner();
        a.hidebanner();
        a.hide_Big_banner();
        // Clicks until no close button is left, since an interstitial and a video may both have
        // been shown.
        while (ui::click(ads::kCreativeClose)) {}
    }
  };
  // 400 frames make 100 full cycles.
  for (int i = 0; i < 400; ++i) engine().runFrame();
  // Replaced by a step that does nothing, not by an empty function, because update() still calls
  // it on every frame.
  h.step = [](int) {};
  // Lets the outstanding answers arrive while the sink is still listening.
  run(1);
  log::removeSink(sink);

  // Guards the next check, which would also hold with no events at all.
  EXPECT_GT(events.load(), 50);
  EXPECT_EQ(eventsOffMain.load(), events.load()) << "events raised on the main thread";
  // Compared with an empty list and not by size, so that a failure prints the offending lines.
  EXPECT_EQ(sink->offMain(), std::vector<std::string>{}) << "handlers ran off the main thread";
  // The handlers did run, and each paid video paid once.
  EXPECT_GT(logs().count("HandleAdLoaded event received."), 10);
  EXPECT_GT(logs().count("Interstitial_HandleAdLoaded event received."), 10);
  EXPECT_GT(logs().count("onvideo load"), 10);
  EXPECT_GT(logs().count("onvideo failedtoload"), 10);
  EXPECT_GT(rewards, 5);
  // Each logged reward was paid exactly once, however often the requests were repeated.
  EXPECT_EQ(rewards, logs().count("onvideo give reward"));
}

}  // namespace
}  // namespace ql::test
