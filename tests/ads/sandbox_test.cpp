// Tests of the sandbox ad networks: profiles and their bad values, seeded answers on the engine
// clock, the AdMob event thread, the test creatives and their countdown, Unity readiness.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <tuple>

#include "ads/sandbox_fixture.h"
#include "content/app.h"
#include "platform/ads.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "sdk/state.h"
#include "support/temp_dir.h"

using namespace quillon;

namespace ql::test {
namespace {

using ads::Format;
using ads::Network;
namespace admob = ads::admob;
namespace fan = ads::fan;
namespace unity = ads::unity;

// ---------------------------------------------------------------------------------------------
// Profiles

TEST(SandboxProfiles, ShippedProfilesDiffer) {
  // The vectors are compared element by element, so the order of the names is checked as well as
  // their spelling.
  EXPECT_EQ(ads::shippedProfileNames(), (std::vector<std::string>{"default", "nofill", "slow", "flaky"}));
  const ads::Profiles d = ads::shippedProfile("default");
  // Nine pairs are checked, three networks by three formats. Native is left out because two of
  // these networks do not support it in the default profile. Other tests lean on these bounds: a
  // default latency of at most 2 s tells them how long to wait, and a fill rate that may be below
  // 1 is why they override it when they need an ad.
  for (Network n : {Network::AdMob, Network::AudienceNetwork, Network::UnityAds})
    for (Format f : {Format::Banner, Format::Interstitial, Format::Rewarded}) {
      EXPECT_GE(d.at(n, f).fillRate, 0.8);
      EXPECT_LE(d.at(n, f).latency, 2.0);
      EXPECT_TRUE(d.at(n, f).supported);
      EXPECT_EQ(ads::shippedProfile("nofill").at(n, f).fillRate, 0.0);
      EXPECT_GT(ads::shippedProfile("slow").at(n, f).latency, d.at(n, f).latency);
      EXPECT_EQ(ads::shippedProfile("flaky").at(n, f).fillRate, 0.5);
    }
  EXPECT_GT(d.at(Network::AdMob, Format::Rewarded).countdown, 0);
}

// The settings names differ from the enum names: facebook is read as AudienceNetwork, and Unity's
// video and rewardedVideo placements as Interstitial and Rewarded. The test reads a Settings
// object of its own and inspects the returned profiles without installing them.
TEST(SandboxProfiles, OverridesApplyOnTopOfTheChosenProfile) {
  Settings s;
  s.set("ads.profile", "nofill");
  s.set("ads.admob.interstitial.fill_rate", "0.25");
  s.set("ads.unity.video.latency", "3");
  s.set("ads.facebook.banner.no_fill_error", "Nothing today");
  s.set("ads.unity.rewardedVideo.supported", "false");
  s.set("ads.screen_density", "2.5");
  s.set("ads.delay_between_calls", "7");  // a one-part key belongs to someone else
  const ads::Profiles p = ads::profilesFromSettings(s);
  EXPECT_EQ(p.name, "nofill");
  EXPECT_DOUBLE_EQ(p.at(Network::AdMob, Format::Interstitial).fillRate, 0.25);
  // The banner was not overridden, so it keeps nofill's rate of 0. This shows that the 0.25 given
  // to the interstitial stays with that one format.
  EXPECT_DOUBLE_EQ(p.at(Network::AdMob, Format::Banner).fillRate, 0.0);
  EXPECT_DOUBLE_EQ(p.at(Network::UnityAds, Format::Interstitial).latency, 3.0);
  EXPECT_EQ(p.at(Network::AudienceNetwork, Format::Banner).noFillError, "Nothing today");
  EXPECT_FALSE(p.at(Network::UnityAds, Format::Rewarded).supported);
  EXPECT_DOUBLE_EQ(p.screenDensity, 2.5);
}

struct BadSetting {
  const char* key;
  const char* value;
  const char* problem;  // part of the message
};

// Runs the test below once for each row of the table, so one bad row does not hide the result of
// another.
class SandboxBadProfile : public ::testing::TestWithParam<BadSetting> {};

TEST_P(SandboxBadProfile, StopsWithAMessageNamingTheSetting) {
  Settings s;
  s.set(GetParam().key, GetParam().value);
  try {
    ads::profilesFromSettings(s);
    // Reaching this line means the bad value was accepted. Any exception other than ProfileError
    // is not caught here and fails the test too.
    FAIL() << "no error for " << GetParam().key;
  } catch (const ads::ProfileError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(GetParam().key), std::string::npos) << what;
    EXPECT_NE(what.find(GetParam().problem), std::string::npos) << what;
  }
}

// The rows cover values out of range on both sides (1.5 and -0.1 for a rate), text that does not
// parse, unknown names in each part of the key, and a key with too few parts. A new validation
// rule needs a row here with a piece of its message. A screen density of 0 is refused, while for
// latency and countdown the rows reject negative numbers.
INSTANTIATE_TEST_SUITE_P(
    Table, SandboxBadProfile,
    ::testing::Values(BadSetting{"ads.admob.banner.fill_rate", "1.5", "outside 0 to 1"},
                      BadSetting{"ads.facebook.rewarded.fill_rate", "-0.1", "outside 0 to 1"},
                      BadSetting{"ads.unity.video.latency", "-2", "negative"},
                      BadSetting{"ads.admob.rewarded.countdown", "-1", "negative"},
                      BadSetting{"ads.admob.interstitial.latency", "soon", "not a number"},
                      BadSetting{"ads.mopub.banner.fill_rate", "0.5", "unknown ad network 'mopub'"},
                      BadSetting{"ads.admob.popup.fill_rate", "0.5", "unknown ad format 'popup'"},
                      BadSetting{"ads.admob.banner.colour", "red", "unknown profile field 'colour'"},
                      BadSetting{"ads.admob.fill_rate", "0.5", "expected ads.<network>.<format>.<field>"},
                      BadSetting{"ads.admob.banner.supported", "maybe", "not true or false"},
                      BadSetting{"ads.profile", "generous", "unknown sandbox ad profile 'generous'"},
                      BadSetting{"ads.screen_density", "0", "not above 0"}));

TEST(SandboxProfiles, ABadProfileStopsTheGameAtStartNamingTheSetting) {
  const TempDir dir("ads-badprofile");
  quillon::AppOptions options;
  options.headless = true;
  options.frames = 1;
  options.dataDir = dir.string();
  options.sets = {"ads.facebook.interstitial.fill_rate=1.2"};
  {
    // The inner block destroys the App before the global settings and SDK state are reset below,
    // so the App does not outlive the state it was started with.
    quillon::App app(options);
    try {
      app.start();
      // ADD_FAILURE records the failure and carries on, where FAIL would return from the test and
      // skip the cleanup after the block, leaving the bad setting for later tests.
      ADD_FAILURE() << "the game started with a fill rate of 1.2";
    } catch (const SettingsError& e) {
      EXPECT_NE(std::string(e.what()).find("ads.facebook.interstitial.fill_rate"), std::string::npos) << e.what();
    }
  }
  settings().clear();
  quillon::sdk::resetAll();
}

// ---------------------------------------------------------------------------------------------
// Answers

class SandboxNetworkTest : public SandboxTest {
 protected:
  // The outcome of n interstitial loads, one after the other.
  std::vector<bool> loadOutcomes(int n) {
    std::vector<bool> out;
    GameObject& owner = engine().activeScene()->createObject("owner");
    for (int i = 0; i < n; ++i) {
      auto ad = std::make_shared<fan::InterstitialAd>("unit");
      // Three states: -1 while waiting, 0 for a failure, 1 for a load. The wait ends as soon as
      // the value is no longer negative. If 10 s pass without an answer it is still -1, which is
      // stored as false, just like a no-fill.
      int answer = -1;
      // Without a live registered object neither callback would be raised, and each round would
      // wait out its full 10 s.
      ad->Register(owner);
      ad->InterstitialAdDidLoad = [&] { answer = 1; };
      ad->InterstitialAdDidFailWithError = [&](const std::string&) { answer = 0; };
      ad->LoadAd();
      engine().runUntil([&] { return answer >= 0; }, 10);
      out.push_back(answer == 1);
    }
    return out;
  }
};

TEST_F(SandboxNetworkTest, AnswersAreReproducibleFromTheRunSeed) {
  // The seed is set before the loads because they draw their outcomes from it. With a latency of 0
  // the 40 loads take little run time, and since they run one after the other, the draws come in a
  // fixed order.
  random().seed(77);
  useProfile("flaky", {{"facebook.interstitial.latency", "0"}});
  const std::vector<bool> first = loadOutcomes(40);
  // Clears the SDK state left by the first series, so the second starts from the same point with
  // the same seed. The profile is then installed again.
  quillon::sdk::resetAll();
  random().seed(77);
  useProfile("flaky", {{"facebook.interstitial.latency", "0"}});
  EXPECT_EQ(loadOutcomes(40), first);
  // At a fill rate of 0.5 about 20 of the 40 loads should fill. The wide limits, 6 to 34, catch a
  // series that is nearly all fills or nearly all failures, which could also be reproducible but
  // would prove little.
  const int fills = static_cast<int>(std::count(first.begin(), first.end(), true));
  EXPECT_GT(fills, 5);
  EXPECT_LT(fills, 35);
  quillon::sdk::resetAll();
  random().seed(78);
  useProfile("flaky", {{"facebook.interstitial.latency", "0"}});
  EXPECT_NE(loadOutcomes(40), first);
}

TEST_F(SandboxNetworkTest, AnswersComeAfterTheLatencyInRealTimeEvenWhenGameTimeIsFrozen) {
  useProfile("slow");  // interstitials answer after 8 s
  // A time scale of 0 stops game time, as a paused game would. The answer must still come, so the
  // latency has to be measured on realtimeSinceStartup, the clock that both readings below use.
  engine().setTimeScale(0);
  auto owner = &engine().activeScene()->createObject("owner");
  auto ad = std::make_shared<fan::InterstitialAd>("unit");
  ad->Register(*owner);
  double answeredAt = -1;
  ad->InterstitialAdDidLoad = [&] { answeredAt = engine().time().realtimeSinceStartup; };
  const double asked = engine().time().realtimeSinceStartup;
  ad->LoadAd();
  // The two runs bracket the 8 s latency: after 7.9 s answeredAt is still -1, and after 8.1 s it
  // holds the time of the answer. The tolerance of 0.05 s leaves room for an answer that arrives
  // on a frame boundary.
  engine().runFor(7.9);
  EXPECT_LT(answeredAt, 0);
  engine().runFor(0.2);
  EXPECT_NEAR(answeredAt - asked, 8.0, 0.05);
  EXPECT_TRUE(ad->IsValid());
}

TEST_F(SandboxNetworkTest, NoFillUnsupportedAndEmptyIdentifiersFailWithTheNetworksTexts) {
  // One profile serves all three cases, and their texts show which reason wins. An empty
  // identifier is reported as an invalid request although nofill would refuse it anyway, and an
  // unsupported format is reported as such, not as a no-fill.
  useProfile("nofill", {{"admob.banner.supported", "false"}});
  struct Case {
    std::string unit;
    bool banner;
    std::string error;
  };
  for (const Case& c :
       {Case{"ca-app-pub-1/2", false, "No fill."}, Case{"", false, "Invalid request: the ad unit ID is empty"},
        Case{"ca-app-pub-1/3", true, "Internal error: ad format not supported on this device"}}) {
    std::atomic<int> failures{0};
    std::string message;
    // AdMob handlers run on the network's own thread, so the message is guarded by a mutex and the
    // counter is atomic. The handler refers to these locals, which is why run, which waits for
    // raised events, comes before the checks and the end of the loop body.
    std::mutex m;
    auto onFail = [&](const admob::AdFailedToLoadEventArgs& e) {
      std::lock_guard lock(m);
      message = e.Message;
      ++failures;
    };
    // Both pointers are declared outside the branches so that whichever ad is made stays alive
    // through the run below. Created inside its branch, it would be released before its answer was
    // due.
    std::shared_ptr<admob::InterstitialAd> inter;
    std::shared_ptr<admob::BannerView> banner;
    if (c.banner) {
      banner = std::make_shared<admob::BannerView>(c.unit, admob::AdSize::Banner(), admob::AdPosition::Bottom);
      banner->OnAdFailedToLoad += onFail;
      banner->LoadAd(admob::AdRequest::Builder().Build());
    } else {
      inter = std::make_shared<admob::InterstitialAd>(c.unit);
      inter->OnAdFailedToLoad += onFail;
      inter->LoadAd(admob::AdRequest::Builder().Build());
    }
    run(2);
    EXPECT_EQ(failures.load(), 1) << c.unit;
    std::lock_guard lock(m);
    EXPECT_EQ(message, c.error);
  }
}

TEST_F(SandboxNetworkTest, AdMobEventsArriveOnTheNetworksOwnThread) {
  ASSERT_TRUE(isMainThread());
  auto ad = std::make_shared<admob::InterstitialAd>("unit");
  std::atomic<int> onMain{0}, offMain{0};
  ad->OnAdLoaded += [&](const admob::EventArgs&) { (isMainThread() ? onMain : offMain)++; };
  ad->LoadAd(admob::AdRequest::Builder().Build());
  useProfile("default", {{"admob.interstitial.fill_rate", "1"}});
  run(2);
  // Run waits for the raised events to be handled, so both counters are final here. Code that
  // handles AdMob events must therefore not touch engine objects directly from the handler.
  EXPECT_EQ(offMain.load(), 1);
  EXPECT_EQ(onMain.load(), 0);
}

TEST_F(SandboxNetworkTest, DestroyedObjectsRaiseNoLoadEvents) {
  auto ad = std::make_shared<admob::InterstitialAd>("unit");
  std::atomic<int> events{0};
  ad->OnAdLoaded += [&](const admob::EventArgs&) { ++events; };
  ad->OnAdFailedToLoad += [&](const admob::AdFailedToLoadEventArgs&) { ++events; };
  ad->LoadAd(admob::AdRequest::Builder().Build());
  // Destroyed before a frame has run, so the answer is still outstanding. Both outcomes are
  // counted, which makes the test independent of the fill rate, and 3 s is longer than any default
  // latency for this format. The request must also leave the pending queue, not just stay silent.
  ad->Destroy();
  run(3);
  EXPECT_EQ(events.load(), 0);
  EXPECT_EQ(ads::pendingRequests(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Creatives

TEST_F(SandboxNetworkTest, ShownInterstitialIsALabelledOverlayClosedByItsButton) {
  // The default profile promises a rate of at least 0.8, not 1. Setting it to 1 keeps a chance
  // no-fill from failing a test that needs an ad on screen.
  useProfile("default", {{"admob.interstitial.fill_rate", "1"}});
  auto ad = std::make_shared<admob::InterstitialAd>("ca-app-pub-3940256099942544/1033173712");
  std::atomic<int> opened{0}, closed{0};
  ad->OnAdOpening += [&](const admob::EventArgs&) { ++opened; };
  ad->OnAdClosed += [&](const admob::EventArgs&) { ++closed; };
  ad->LoadAd(admob::AdRequest::Builder().Build());
  run(2);
  ASSERT_TRUE(ad->IsLoaded());
  ad->Show();
  // Showing uses up the loaded ad at once, before another frame runs, so a second Show would need
  // a new LoadAd.
  EXPECT_FALSE(ad->IsLoaded());
  ASSERT_NE(ads::fullScreenCreative(), nullptr);
  const std::string label = fullScreenLabel();
  EXPECT_NE(label.find("AdMob"), std::string::npos);
  EXPECT_NE(label.find("Interstitial"), std::string::npos);
  EXPECT_NE(label.find("ca-app-pub-3940256099942544/1033173712"), std::string::npos);
  ad.reset();  // the creative keeps what it needs
  run(0.1);
  EXPECT_EQ(opened.load(), 1);
  EXPECT_TRUE(ui::click(ads::kCreativeClose));
  run(0.1);
  EXPECT_EQ(closed.load(), 1);
  EXPECT_EQ(ads::fullScreenCreative(), nullptr);
}

TEST_F(SandboxNetworkTest, RewardedVideoPaysOnlyAfterItsCountdownAndClosesThen) {
  useProfile("default", {{"admob.rewarded.fill_rate", "1"}, {"admob.rewarded.countdown", "5"}});
  auto video = admob::RewardBasedVideoAd::Instance();
  std::atomic<int> rewarded{0}, closed{0};
  video->OnAdRewarded += [&](const admob::Reward&) { ++rewarded; };
  video->OnAdClosed += [&](const admob::EventArgs&) { ++closed; };
  video->LoadAd(admob::AdRequest::Builder().Build(), "video-unit");
  run(3);
  video->Show();
  EXPECT_FALSE(ui::click(ads::kCreativeClose));  // not there during the countdown
  EXPECT_NE(ui::findText(ads::kCreativeCountdown)->text.find("Reward in 5"), std::string::npos);
  // The countdown is 5 s: after 4 s nothing has been paid, and at about 5.1 s the reward has
  // arrived and the close button can be clicked. The reward comes from the countdown ending,
  // before the ad is closed.
  run(4);
  EXPECT_EQ(rewarded.load(), 0);
  run(1.1);
  EXPECT_EQ(rewarded.load(), 1);
  EXPECT_TRUE(ui::click(ads::kCreativeClose));
  run(0.1);
  EXPECT_EQ(closed.load(), 1);

  // Skipped early: closed without the reward.
  video->LoadAd(admob::AdRequest::Builder().Build(), "video-unit");
  run(3);
  video->Show();
  run(1);
  EXPECT_TRUE(ui::click(ads::kCreativeSkip));
  // Six more seconds take the run past the point where the 5 s countdown would have ended, so a
  // reward that was still scheduled after the skip would show up. The handlers stay attached
  // between the two shows, so the totals go on from the first: rewarded stays at 1 and closed
  // rises to 2.
  run(6);
  EXPECT_EQ(rewarded.load(), 1);
  EXPECT_EQ(closed.load(), 2);
}

TEST_F(SandboxNetworkTest, BannersTakeTheirSizeAndPosition) {
  useProfile("default", {{"admob.banner.fill_rate", "1"}});
  struct Case {
    admob::AdSize size;
    admob::AdPosition position;
    Rect expected;
  };
  // The expected rectangles are x, y, width and height with y counted down from the top, on the
  // fixture's 1280 by 720 screen. A bottom banner is centred at (1280 - 320) / 2 = 480 with its
  // top at 720 - 50 = 670; a top-right rectangle starts at 1280 - 300 = 980. The smart banner
  // takes the full width.
  for (const Case& c : {Case{admob::AdSize::Banner(), admob::AdPosition::Bottom, {480, 670, 320, 50}},
                        Case{admob::AdSize::Banner(), admob::AdPosition::Top, {480, 0, 320, 50}},
                        Case{admob::AdSize::MediumRectangle(), admob::AdPosition::TopRight, {980, 0, 300, 250}},
                        Case{admob::AdSize::MediumRectangle(), admob::AdPosition::TopLeft, {0, 0, 300, 250}},
                        Case{admob::AdSize::SmartBanner(), admob::AdPosition::Bottom, {0, 670, 1280, 50}}}) {
    auto view = std::make_shared<admob::BannerView>("b", c.size, c.position);
    view->LoadAd(admob::AdRequest::Builder().Build());
    run(1);
    ASSERT_TRUE(view->isVisible());  // a loaded banner goes on screen by itself
    // The rectangle measured is that of the clickable child, not of the creative object that holds
    // it. The search takes the visible banner, which works because each view is destroyed before
    // the next case begins.
    GameObject* body = nullptr;
    for (const auto& info : ads::creatives())
      if (info.format == Format::Banner && info.visible)
        body = &info.object->transform().find(ads::kCreativeOpen)->gameObject();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getComponent<RectTransform>()->screenRect(), c.expected);
    view->Hide();
    EXPECT_FALSE(view->isVisible());
    view->Show();
    EXPECT_TRUE(view->isVisible());
    view->Destroy();
    EXPECT_FALSE(view->isVisible());
    run(0.1);
  }
  EXPECT_TRUE(ads::creatives().empty());
}

TEST_F(SandboxNetworkTest, HiddenBeforeItLoadedABannerStaysHidden) {
  useProfile("default", {{"admob.banner.fill_rate", "1"}});
  auto view = std::make_shared<admob::BannerView>("b", admob::AdSize::Banner(), admob::AdPosition::Bottom);
  view->LoadAd(admob::AdRequest::Builder().Build());
  // Hide is called while the request is still pending. The ad must load all the same, but the
  // automatic showing that a loaded banner normally gets has to respect the earlier call.
  view->Hide();
  run(1);
  EXPECT_TRUE(view->isLoaded());
  EXPECT_FALSE(view->isVisible());
}

TEST_F(SandboxNetworkTest, AudienceNetworkCallbacksNeedALiveRegisteredObject) {
  useProfile("default", {{"facebook.interstitial.fill_rate", "1"}});
  GameObject& keeper = engine().activeScene()->createObject("keeper");
  GameObject& gone = engine().activeScene()->createObject("gone");
  int loads = 0;
  auto unregistered = std::make_shared<fan::InterstitialAd>("a");
  // The callbacks add 1, 10 and 100, so the total tells which of them ran: 11 would mean the
  // unregistered ad was heard, 101 the one whose object was destroyed.
  unregistered->InterstitialAdDidLoad = [&] { loads += 10; };
  unregistered->LoadAd();
  auto registered = std::make_shared<fan::InterstitialAd>("b");
  registered->Register(keeper);
  registered->InterstitialAdDidLoad = [&] { ++loads; };
  registered->LoadAd();
  auto orphan = std::make_shared<fan::InterstitialAd>("c");
  orphan->Register(gone);
  orphan->InterstitialAdDidLoad = [&] { loads += 100; };
  orphan->LoadAd();
  engine().destroy(gone);
  run(2);
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(unregistered->IsValid());  // loaded all the same; only the callbacks are missing
  EXPECT_TRUE(orphan->IsValid());
}

// Answers due at the same moment come in request order, also after requests between them were
// cancelled (a disposed ad, or one that loads again).
TEST_F(SandboxNetworkTest, AnswersDueTogetherComeInRequestOrderAfterCancels) {
  // With one shared latency and no frame between the LoadAd calls, all six answers fall due at the
  // same moment, so time alone cannot order them.
  useProfile("default", {{"facebook.interstitial.fill_rate", "1"}, {"facebook.interstitial.latency", "0.5"}});
  GameObject& owner = engine().activeScene()->createObject("owner");
  std::vector<std::string> order;
  std::vector<std::shared_ptr<fan::InterstitialAd>> ads;
  for (const char* unit : {"a", "b", "c", "d", "e", "f"}) {
    auto ad = std::make_shared<fan::InterstitialAd>(unit);
    ad->Register(owner);
    // The unit is captured by value because the loop variable changes with each round, while order
    // is captured by reference so that all callbacks write to the same list.
    ad->InterstitialAdDidLoad = [&order, unit] { order.emplace_back(unit); };
    ad->LoadAd();
    ads.push_back(ad);
  }
  // Removing the first and third of six leaves gaps at the front and in the middle of the queue.
  // Four requests remain, and a removal that moved the last entry into a gap would change their
  // order.
  ads[0]->Dispose();
  ads[2]->Dispose();
  ASSERT_EQ(ads::pendingRequests(), 4u);
  run(1);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "d", "e", "f"}));
  EXPECT_EQ(ads::pendingRequests(), 0u);
}

// The request record keeps every request with its own identifier, network, format and time,
// however many identifiers come and go between them.
TEST_F(SandboxNetworkTest, RequestRecordKeepsEachRequestsIdentifierAndTime) {
  useProfile("nofill");
  GameObject& owner = engine().activeScene()->createObject("owner");
  std::vector<std::tuple<Network, Format, std::string>> expected;
  std::vector<double> times;
  // A shared_ptr<void> can hold ads of different types and still destroys each one correctly.
  // Keeping them all means no request is cancelled by its ad going away.
  std::vector<std::shared_ptr<void>> keep;
  for (int i = 0; i < 60; ++i) {
    // Every seventh identifier is empty and the others repeat in a cycle of 11, so rounds 1 and 12
    // share one. Round 7 is an AdMob request (7 % 3 is 1) with an empty identifier, and even that
    // request must be recorded.
    const std::string unit = i % 7 == 0 ? "" : "unit-with-a-long-identifier-" + std::to_string(i % 11);
    if (i % 3 == 0) {
      auto ad = std::make_shared<fan::InterstitialAd>(unit);
      ad->Register(owner);
      ad->LoadAd();
      keep.push_back(ad);
      expected.emplace_back(Network::AudienceNetwork, Format::Interstitial, unit);
    } else if (i % 3 == 1) {
      auto ad = std::make_shared<admob::InterstitialAd>(unit);
      ad->LoadAd(admob::AdRequest::Builder().Build());
      keep.push_back(ad);
      expected.emplace_back(Network::AdMob, Format::Interstitial, unit);
    } else {
      auto ad = std::make_shared<fan::RewardedVideoAd>(unit);
      ad->Register(owner);
      ad->LoadAd();
      keep.push_back(ad);
      expected.emplace_back(Network::AudienceNetwork, Format::Rewarded, unit);
    }
    // Read right after LoadAd and before the clock moves on, so it equals the time of the request.
    // The 0.25 s that follow give each request a time of its own.
    times.push_back(engine().time().realtimeSinceStartup);
    engine().runFor(0.25);
  }
  const std::vector<ads::RequestRecord> got = ads::requests();
  // The loop below indexes expected and times by the size of got, so a different length has to
  // stop the test here.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].network, std::get<0>(expected[i]));
    EXPECT_EQ(got[i].format, std::get<1>(expected[i]));
    EXPECT_EQ(got[i].unitId, std::get<2>(expected[i]));
    EXPECT_DOUBLE_EQ(got[i].time, times[i]);
  }
  quillon::sdk::resetAll();
  EXPECT_TRUE(ads::requests().empty());
}

// ---------------------------------------------------------------------------------------------
// Unity Ads

TEST_F(SandboxNetworkTest, UnityPlacementsBecomeReadyByThemselvesAfterInitialisation) {
  useProfile("default", {{"unity.video.fill_rate", "1"}, {"unity.video.latency", "1.5"}});
  EXPECT_FALSE(unity::Monetization::IsReady("video"));
  // Three seconds is twice the latency of 1.5 s, so a placement that began loading before
  // Initialize would be ready by now. After Initialize the wait starts afresh: not ready after 1.4
  // s, ready after 1.6 s.
  run(3);
  EXPECT_FALSE(unity::Monetization::IsReady("video"));  // nothing before initialisation
  unity::Monetization::Initialize("1234567", false);
  run(1.4);
  EXPECT_FALSE(unity::Monetization::IsReady("video"));
  run(0.2);
  EXPECT_TRUE(unity::Monetization::IsReady("video"));
  EXPECT_FALSE(unity::Monetization::IsReady("elsewhere"));
  // The cast gives null both when there is no content and when the content is not of a kind that
  // can be shown, so callers have to test the result before calling Show.
  EXPECT_FALSE(
      std::dynamic_pointer_cast<unity::ShowAdPlacementContent>(unity::Monetization::GetPlacementContent("elsewhere")));
}

TEST_F(SandboxNetworkTest, UnityVideoFinishResults) {
  useProfile("default", {{"unity.video.fill_rate", "1"}, {"unity.video.countdown", "3"}});
  unity::Monetization::Initialize("1234567", false);
  run(3);
  std::vector<unity::ShowResult> results;
  auto show = [&] {
    auto content =
        std::dynamic_pointer_cast<unity::ShowAdPlacementContent>(unity::Monetization::GetPlacementContent("video"));
    // An ASSERT inside a lambda leaves the lambda and not the test, so the checks after show()
    // still run if there was no content.
    ASSERT_TRUE(content);
    content->Show([&](unity::ShowResult r) { results.push_back(r); });
  };
  show();
  EXPECT_NE(fullScreenLabel().find("Unity Ads Interstitial\nvideo"), std::string::npos);
  EXPECT_FALSE(unity::Monetization::IsReady("video"));
  // Showing the same content again while it is on screen fails.
  unity::ShowAdPlacementContent("video").Show([&](unity::ShowResult r) { results.push_back(r); });
  EXPECT_TRUE(ui::click(ads::kCreativeSkip));
  run(3);  // the next video is ready again
  show();
  // Just past the 3 s countdown, so closing now counts as Finished, where leaving through the skip
  // button gave Skipped.
  run(3.1);
  EXPECT_TRUE(ui::click(ads::kCreativeClose));
  EXPECT_EQ(results, (std::vector<unity::ShowResult>{unity::ShowResult::Failed, unity::ShowResult::Skipped,
                                                     unity::ShowResult::Finished}));
}

TEST_F(SandboxNetworkTest, UnityWithAnEmptyGameIdNeverBecomesReady) {
  unity::Monetization::Initialize("", false);
  // Ten seconds is far beyond the default latency, so the placement is not simply late: an empty
  // game id leaves the network uninitialised.
  run(10);
  EXPECT_FALSE(unity::Monetization::isInitialized());
  EXPECT_FALSE(unity::Monetization::IsReady("video"));
}

TEST_F(SandboxNetworkTest, UnityNoFillKeepsTryingUntilItFills) {
  useProfile("nofill");
  unity::Advertisement::Initialize("1234567");
  run(10);
  EXPECT_FALSE(unity::Advertisement::IsReady("rewardedVideo"));
  // At least three requests in 10 s show that a placement with no fill is asked for again without
  // any call from the game.
  const std::size_t attempts = requestsOf(Network::UnityAds, Format::Rewarded).size();
  EXPECT_GE(attempts, 3u);
  // The profile changes without a second Initialize, so the retries already under way must pick up
  // the new rate for the placement to become ready.
  useProfile("default", {{"unity.rewarded.fill_rate", "1"}});
  run(5);
  EXPECT_TRUE(unity::Advertisement::IsReady("rewardedVideo"));
}

}  // namespace
}  // namespace ql::test
