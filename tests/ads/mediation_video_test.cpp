// Rewarded-video mediation and the video button: by order, by round robin, the reward through
// videocomplete into "TotalEarning", and the preload after a reward.
#include <gtest/gtest.h>

#include "ads/mediation_fixture.h"
#include "ads/watch_video_caller.h"
#include "platform/prefs.h"
#include "platform/ui.h"

using namespace quillon;

namespace mediation_test {
namespace {

using Strings = std::vector<std::string>;
using Requests = std::vector<std::pair<Network, Format>>;

// Adds the button that starts a video and collects its reward. It is made on first use, so tests
// that talk to the manager alone run without one and without its videocomplete handler.
class VideoTest : public MediationTest {
 protected:
  WatchVideoCaller& button() {
    // Later calls return the same button, so several presses in a test add to one rewardamount. A
    // test that destroys the button must set button_ back to null, or the next call would return a
    // dangling reference.
    if (!button_) {
      ql::GameObject& o = engine().createObject("WatchVideo");
      button_ = &o.addComponent<WatchVideoCaller>();
    }
    return *button_;
  }
  WatchVideoCaller* button_ = nullptr;
};

TEST_F(VideoTest, OrderedNothingLoadedStartsLoadsAndReportsTheFallback) {
  order(AdPlacement::kRewardedVideo, "admob,fb,unityad");
  mm().loadReward_VideoAd();
  // One pass over the order, not the three of the interstitials: each failed network starts one
  // load, and Unity Ads makes no request.
  EXPECT_EQ(requests(), (Requests{{Network::AdMob, Format::Rewarded}, {Network::AudienceNetwork, Format::Rewarded}}));
  // "RewardVideo StartApp" is reported at the end of a failed order although nothing comes on
  // screen, so it does not prove that a video was shown.
  EXPECT_EQ(events(), (Strings{"First RewardVideo Call", "RewardVideo StartApp"}));
  EXPECT_EQ(ql::ads::fullScreenCreative(), nullptr);
}

TEST_F(VideoTest, FallbackSilentWhenStartAppIsDisabledAndUnknownNamesSkipped) {
  order(AdPlacement::kRewardedVideo, "chartboost,ironsource,applovin");
  // With this switch on, the same failed walk ends without the "RewardVideo StartApp" event.
  QuillonAds::AD_DisableStartApp = true;
  mm().loadReward_VideoAd();
  EXPECT_EQ(requests(), Requests{});
  EXPECT_EQ(events(), (Strings{"First RewardVideo Call"}));
}

TEST_F(VideoTest, RequestWithFbLoadedOnlyLogs) {
  fbVideo().isLoaded = true;
  mm().Request_RewardedVideoAd();
  // The line joins the three ready flags, Facebook, Unity Ads and AdMob. One ready network is
  // enough for the request to ask nobody.
  EXPECT_TRUE(logs().contains("fb-TrueUn-FalseAd-False"));
  EXPECT_EQ(requests(), Requests{});
}

TEST_F(VideoTest, RequestWithNothingLoadedAsksFbAndAdmob) {
  mm().Request_RewardedVideoAd();
  EXPECT_TRUE(logs().contains("fb-FalseUn-FalseAd-False"));
  // No order is set in this test: the two networks are asked in a fixed sequence, Facebook first.
  EXPECT_EQ(requests(), (Requests{{Network::AudienceNetwork, Format::Rewarded}, {Network::AdMob, Format::Rewarded}}));
}

TEST_F(VideoTest, RoundRobinNothingLoadedLoadsFbThenAdmob) {
  QuillonAds::VideoAd_RoundRobin = true;
  mm().loadReward_VideoAd();
  EXPECT_EQ(requests(), (Requests{{Network::AudienceNetwork, Format::Rewarded}, {Network::AdMob, Format::Rewarded}}));
  // Unlike the ordered walk, a failed round does not report "RewardVideo StartApp".
  EXPECT_EQ(events(), (Strings{"First RewardVideo Call"}));
}

TEST_F(VideoTest, RoundRobinShowsALoadedAdmobVideo) {
  QuillonAds::VideoAd_RoundRobin = true;
  admob().check_VideoAdmob = true;
  mm().loadReward_VideoAd();
  EXPECT_EQ(events(), (Strings{"First RewardVideo Call", "RewardVideo Admob"}));
  // Facebook is tried before AdMob, fails and starts its load, and then the loaded AdMob video is
  // shown. AdMob needs no request.
  EXPECT_EQ(requests(), (Requests{{Network::AudienceNetwork, Format::Rewarded}}));
}

TEST_F(VideoTest, FixedOrderVariantDropsHandlersAndAsksAdmobToShowOnlyALoadedVideo) {
  int calls = 0;
  AdsMainManagerController::videocomplete.subscribe([&](ql::Object*, const AdEventArgs&) { ++calls; });
  mm().Load_RewardedVideoAd();
  // This variant empties the whole event, including handlers it did not add, so a listener has to
  // subscribe after the call.
  EXPECT_TRUE(AdsMainManagerController::videocomplete.empty());
  EXPECT_EQ(events(), (Strings{"First RewardVideo Call"}));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(ql::ads::fullScreenCreative(), nullptr) << "no AdMob video loaded: nothing shows";
}

// AdMob's rewarded videos fill, the others never do.
class AdmobVideoFills : public VideoTest {
 protected:
  // The appended AdMob entries replace the zero-fill ones because SetUp applies the pairs in
  // order.
  std::vector<std::pair<std::string, std::string>> sandbox() override {
    auto s = allFormats(0.0, 0.5);
    s.emplace_back("ads.admob.rewarded.fill_rate", "1");
    s.emplace_back("ads.admob.rewarded.latency", "0.1");
    s.emplace_back("ads.admob.rewarded.countdown", "5");
    return s;
  }
};

TEST_F(AdmobVideoFills, FixedOrderVariantShowsTheLoadedAdmobVideo) {
  admob().request_rewardvideo();
  // A real load is used here and not a hand-set flag, because the test goes on to check the
  // creative on screen.
  ASSERT_TRUE(runUntil([&] { return admob().check_VideoAdmob; }, 3)) << "the loaded event reaches the adapter";
  clearRecords();
  mm().Load_RewardedVideoAd();
  EXPECT_EQ(events(), (Strings{"First RewardVideo Call", "RewardVideo Admob"}));
  const auto shown = ql::ads::creatives();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().network, Network::AdMob);
  EXPECT_EQ(shown.back().format, Format::Rewarded);
  EXPECT_TRUE(shown.back().visible);
  EXPECT_NE(ql::ads::fullScreenCreative(), nullptr);
}

TEST_F(VideoTest, GiveRewardRaisesVideocompleteAndKeepsTheHandler) {
  int calls = 0;
  AdsMainManagerController::videocomplete.subscribe([&](ql::Object*, const AdEventArgs&) { ++calls; });
  mm().give_Reward();
  mm().give_Reward();
  // Two raises, two calls: paying a reward does not remove the handler, so whoever subscribes must
  // avoid being in the list twice.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(events(), (Strings{"Video Reward", "Video Reward"}));
  EXPECT_TRUE(logs().contains("Manager Controller Give Reward."));
}

TEST_F(VideoTest, ButtonSubscribesOnlyItsOwnHandler) {
  int stranger = 0;
  AdsMainManagerController::videocomplete.subscribe([&](ql::Object*, const AdEventArgs&) { ++stranger; });
  button().showvideo();
  button().showvideo();
  // A press clears the event before adding the button's handler. The stranger is dropped, and two
  // presses leave one handler, so one reward pays 100 and not 200.
  EXPECT_EQ(AdsMainManagerController::videocomplete.size(), 1u);
  mm().give_Reward();
  EXPECT_EQ(stranger, 0);
  EXPECT_EQ(button().rewardamount, 100);
}

TEST_F(VideoTest, ADestroyedButtonLeavesNoHandlerBehind) {
  button().showvideo();
  engine().destroyImmediate(button().gameObject());
  // Without this reset, button() would hand out the destroyed component.
  button_ = nullptr;
  EXPECT_TRUE(AdsMainManagerController::videocomplete.empty());
  mm().give_Reward();  // nothing dangling is called
  EXPECT_EQ(ql::prefs().getInt("TotalEarning", 0), 0);
}

TEST_F(VideoTest, TotalEarningKeepsWhatEarlierButtonsStored) {
  ql::prefs().setInt("TotalEarning", 300);
  button().showvideo();
  mm().give_Reward();
  // rewardamount holds what this button earned, while the stored total is added to: 300 + 100 =
  // 400.
  EXPECT_EQ(button().rewardamount, 100);
  EXPECT_EQ(ql::prefs().getInt("TotalEarning", 0), 400);
}

TEST_F(VideoTest, ButtonShowsItsEarningsWhenItHasAText) {
  ql::GameObject& t = engine().createObject("CoinText");
  // The text is optional; the other tests leave it unset and are still paid.
  button().cointext = &t.addComponent<ql::Text>();
  button().showvideo();
  mm().give_Reward();
  EXPECT_EQ(button().cointext->text, "100");
}

// The Audience Network video fills at once and pays after a one-second countdown.
class FilledVideoTest : public VideoTest {
 protected:
  // The countdown of one second is what separates a rewarded video from a skipped one in the tests
  // below.
  std::vector<std::pair<std::string, std::string>> sandbox() override {
    auto s = allFormats(0.0, 0.5);
    s.emplace_back("ads.facebook.rewarded.fill_rate", "1");
    s.emplace_back("ads.facebook.rewarded.latency", "0.1");
    s.emplace_back("ads.facebook.rewarded.countdown", "1");
    return s;
  }
  void SetUp() override {
    // The base SetUp creates the manager and its adapters and has to come first. The wait then
    // covers the load that is already under way, and clearing removes its request from the counts.
    VideoTest::SetUp();
    ASSERT_TRUE(runUntil([&] { return fbVideo().isLoaded; }, 3));
    clearRecords();
  }
  // Presses the button, watches the video to its reward and closes it.
  void watchOne() {
    // An ASSERT in a helper leaves the helper and not the test, so the caller's own checks still
    // run after a failure here.
    button().showvideo();
    ASSERT_NE(ql::ads::fullScreenCreative(), nullptr);
    // The close button is waited for because it appears once the countdown is over.
    ASSERT_TRUE(runUntil([] { return ql::ui::findButton(ql::ads::kCreativeClose) != nullptr; }, 3));
    ASSERT_TRUE(ql::ui::click(ql::ads::kCreativeClose));
    engine().runFrame();
  }
};

TEST_F(FilledVideoTest, LoadedFbVideoFirstInOrderPays100AndPreloadsTheNext) {
  order(AdPlacement::kRewardedVideo, "fb,admob,unityad");
  watchOne();
  EXPECT_EQ(events(), (Strings{"First RewardVideo Call", "RewardVideo Facebook", "Video Reward"}));
  // The reward travels from the closed video through videocomplete to the button's handler, which
  // writes the total to the prefs.
  EXPECT_EQ(ql::prefs().getInt("TotalEarning", 0), 100);
  // The reward's preload: a new Audience Network load (and AdMob, since nothing else is ready).
  EXPECT_EQ(requestCount(Network::AudienceNetwork, Format::Rewarded), 1);
  EXPECT_TRUE(logs().contains("fb-FalseUn-FalseAd-False"));
}

TEST_F(FilledVideoTest, TwoRewardedPressesOfOneButton) {
  order(AdPlacement::kRewardedVideo, "fb");
  watchOne();
  EXPECT_EQ(ql::prefs().getInt("TotalEarning", 0), 100);
  // The second press can show a video only because the first reward started this load; pressing
  // before it arrives would find nothing ready.
  ASSERT_TRUE(runUntil([&] { return fbVideo().isLoaded; }, 3)) << "the preloaded next video";
  watchOne();
  EXPECT_EQ(ql::prefs().getInt("TotalEarning", 0), 200);
  EXPECT_EQ(button().rewardamount, 200);
}

TEST_F(FilledVideoTest, SkippedVideoPaysNothing) {
  order(AdPlacement::kRewardedVideo, "fb");
  button().showvideo();
  // No frame runs after the press, so the countdown cannot have finished and the video closes
  // without "Video Reward".
  ASSERT_TRUE(ql::ui::click(ql::ads::kCreativeSkip));
  engine().runFrame();
  EXPECT_EQ(ql::prefs().getInt("TotalEarning", 0), 0);
  EXPECT_EQ(events(), (Strings{"First RewardVideo Call", "RewardVideo Facebook"}));
}

}  // namespace
}  // namespace mediation_test
