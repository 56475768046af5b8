// The interstitial placements: ordered mode with its three passes, round robin with its slot
// table, the splash, the house fallback cycle, the order lookup, native priority and crossbtn.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ads/mediation_fixture.h"
#include "common/game_keys.h"
#include "content/app.h"
#include "content/scenes.h"
#include "platform/ui.h"

using namespace quillon;

namespace mediation_test {
namespace {

// linesAmong compares whole log lines, so these texts have to match the dispatcher's character for
// character. A changed wording there shows up here as missing steps.
const std::string kAdmobStep = "Admob Func Called . . . . .";
const std::string kFbStep = "facebook Func Called . . . . .";
const std::string kUnityStep = "unity Func Called . . . . .";
// The filter passed to linesAmong, which keeps log order, so a result shows both which networks
// were tried and in what sequence. It is built from the three strings above and has to stay below
// them, because objects at namespace scope in one file are initialised in order of definition.
const std::vector<std::string> kSteps = {kAdmobStep, kFbStep, kUnityStep};

using Strings = std::vector<std::string>;

// The inherited sandbox fills nothing, so tests on this class get a "loaded" network by setting
// the adapter's flag by hand instead of waiting for a load.
class InterstitialTest : public MediationTest {
 protected:
  // House stock: whether a GIF is cached and the first full-screen image is ready.
  void stock(bool gif, bool image) {
    // Both lists get an entry whatever the arguments are; the two hooks below are what makes stock
    // present or absent.
    QuillonAds::arlistgif = {"https://promo.example/gif/com.example.one.gif"};
    QuillonAds::arlistfullinster = {"https://promo.example/full/com.example.two.png"};
    // The hooks are called after stock() has returned, so they capture the arguments by value. A
    // reference capture would dangle.
    HouseAdStock::gifCount = [gif] { return gif ? 1 : 0; };
    HouseAdStock::fullScreenFirstAvailable = [image] { return image; };
  }
  void finishFrame() { engine().runFrame(); }
};

// ---------------------------------------------------------------------------------------------
// Ordered mode

TEST_F(InterstitialTest, OrderedNothingLoadedMakesSixStepsThenOpensTheGifHouseAd) {
  // Two known names walked in three passes give the six steps expected below. AdMob is not in the
  // order, so its step line must not appear.
  order(AdPlacement::kGameplay, "fb,unityad");
  stock(true, true);
  mm().Load_Instertitial_GP_Ad();
  EXPECT_EQ(linesAmong(kSteps), (Strings{kFbStep, kUnityStep, kFbStep, kUnityStep, kFbStep, kUnityStep}));
  // Every failed Audience Network step restarts its chain with a new load; Unity Ads is never
  // asked to load.
  EXPECT_EQ(requestCount(Network::AudienceNetwork, Format::Interstitial), 3);
  EXPECT_EQ(requestCount(Network::UnityAds, Format::Interstitial), 0);
  // The fallback reports "ADShow Not AT ALL" first, even when it then finds a house ad to open, so
  // that event alone does not mean the screen stayed empty.
  EXPECT_EQ(events(), (Strings{"ADShow Not AT ALL", "ADShow Gif"}));
  finishFrame();  // the additive load takes effect at the end of the frame
  EXPECT_EQ(houseScenes, (std::vector<int>{quillon::kGifHouseAdScene}));
  ASSERT_NE(engine().sceneByIndex(0), nullptr);
  EXPECT_TRUE(engine().sceneByIndex(0)->isLoaded()) << "the house ad opens on top of the current scene";
}

// One walk of the gameplay order with hand-set loaded flags. The expected events are compared with
// the Flurry record and the Facebook record alike.
struct OrderedCase {
  const char* name;
  const char* order;  // the gameplay order; nullptr: the placement has no entry
  bool admobLoaded;
  bool fbLoaded;
  Strings steps;   // dispatcher step lines
  Strings events;  // ad analytics events
};

class OrderedTable : public InterstitialTest, public ::testing::WithParamInterface<OrderedCase> {};

TEST_P(OrderedTable, WalksTheOrder) {
  const OrderedCase& c = GetParam();
  // Skipping the call leaves the placement without an order, which is a different path from an
  // order holding unknown names; both are expected to end in the same event with no steps.
  if (c.order) order(AdPlacement::kGameplay, c.order);
  // The adapters' own flags decide whether a step counts as shown here, so no sandbox load is
  // needed.
  admob().check_interestitialAdmob = c.admobLoaded;
  fbInter().isLoaded = c.fbLoaded;
  mm().Load_Instertitial_GP_Ad();
  EXPECT_EQ(linesAmong(kSteps), c.steps);
  EXPECT_EQ(events(), c.events);
  // This depends on SetUp calling facebookInit and then running a frame; without a finished
  // initialisation the Facebook record could not be expected to match.
  EXPECT_EQ(facebookEvents(), c.events) << "the Facebook SDK is initialised, so each event goes there too";
}

// For "fb,admob,unityad" with AdMob loaded, the fb step fails, the admob step shows and the walk
// ends, so unityad leaves no line. With "admob" alone and nothing loaded, one name in three passes
// gives three admob lines before the fallback. Unknown names, and known names in the wrong case,
// are passed over without a line even when both networks are loaded.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderedTable,
    ::testing::Values(
        OrderedCase{"UnknownNamesOnly", "chartboost,applovin", false, false, {}, {"ADShow Not AT ALL"}},
        OrderedCase{"EmptyPlacement", nullptr, false, false, {}, {"ADShow Not AT ALL"}},
        OrderedCase{"AdmobAloneLoaded", "admob", true, false, {kAdmobStep}, {"ADShow Admob"}},
        OrderedCase{"SecondNetworkLoaded", "fb,admob,unityad", true, false, {kFbStep, kAdmobStep}, {"ADShow Admob"}},
        OrderedCase{"FirstWins", "fb,admob", true, true, {kFbStep}, {"ADShow Facebook"}},
        OrderedCase{"NamesAreCaseSensitive", "Admob,FB", true, true, {}, {"ADShow Not AT ALL"}},
        OrderedCase{
            "ThreePassesOfOne", "admob", false, false, {kAdmobStep, kAdmobStep, kAdmobStep}, {"ADShow Not AT ALL"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each order holds a single, different network, so the lines reveal which order a call read: three
// passes for selection, three for gameplay, three for exit, nine lines in call order.
TEST_F(InterstitialTest, EachPlacementReadsItsOwnOrder) {
  order(AdPlacement::kSelection, "admob");
  order(AdPlacement::kGameplay, "fb");
  order(AdPlacement::kExit, "unityad");
  mm().Load_Instertitial_Selection_Ad();
  mm().Load_Instertitial_GP_Ad();
  mm().Load_Instertitial();
  EXPECT_EQ(linesAmong(kSteps), (Strings{kAdmobStep, kAdmobStep, kAdmobStep, kFbStep, kFbStep, kFbStep, kUnityStep,
                                         kUnityStep, kUnityStep}));
}

TEST_F(InterstitialTest, AMissingAdapterIsANetworkThatDidNotShow) {
  order(AdPlacement::kGameplay, "admob,fb");
  stock(false, false);
  // Only the manager: no adapter has been published.
  engine().destroyImmediate(*manager);
  // The template used by SetUp brings the adapters along; this object carries the manager
  // component alone, so every adapter lookup of the walk comes up empty.
  ql::GameObject& o = engine().createObject("bare manager");
  auto& bare = o.addComponent<AdsMainManagerController>();
  // Cleared after the old manager is gone and the new one exists, so the count below covers the
  // one call under test.
  clearRecords();
  bare.Load_Instertitial_GP_Ad();
  // Two names in three passes make six steps. A missing adapter costs just its own step here,
  // while in round robin it ends the whole call.
  EXPECT_EQ(logs().count("Ads Not Initialized"), 6) << "each of the six steps meets a missing adapter";
  EXPECT_EQ(events(), (Strings{"ADShow Not AT ALL"})) << "and the placement goes on to the house fallback";
}

// ---------------------------------------------------------------------------------------------
// Round robin

TEST_F(InterstitialTest, RoundRobinSelectionTriesFbUnityAdmobAndIsBoundedByTotalAttempt) {
  QuillonAds::Ad_RoundRobin = true;
  order(AdPlacement::kSelection, "admob");  // not consulted in this mode
  stock(false, false);
  mm().Load_Instertitial_Selection_Ad();
  // Slots 0, 1, 2 are the networks; 3 to 5 count as failed attempts and advance; the twelfth
  // failed attempt runs the house fallback and ends the call.
  EXPECT_EQ(linesAmong(kSteps), Strings{}) << "the round robin does not go through the dispatcher";
  // Twelve attempts are two rounds of the six slots. Slots 0 and 6 ask the Audience Network, slots
  // 2 and 8 ask AdMob, and the Unity Ads attempts at 1 and 7 request nothing, which leaves four
  // requests.
  EXPECT_EQ(requests(), (std::vector<std::pair<Network, Format>>{{Network::AudienceNetwork, Format::Interstitial},
                                                                 {Network::AdMob, Format::Interstitial},
                                                                 {Network::AudienceNetwork, Format::Interstitial},
                                                                 {Network::AdMob, Format::Interstitial}}));
  // The counter is not wrapped back to 0..5; the slot is taken from it modulo six, so 12 means
  // that the next call starts at slot 0 again.
  EXPECT_EQ(mm().count_Network, 12);
  // The attempt count goes back to 0 once the fallback has run, so the next call gets its full
  // number of attempts.
  EXPECT_EQ(mm().max_attempt, 0);
  EXPECT_EQ(events(), (Strings{"ADShow Not AT ALL"}));
}

TEST_F(InterstitialTest, RoundRobinWithAMissingAdapterEndsInTheGuardsLine) {
  QuillonAds::Ad_RoundRobin = true;
  stock(false, false);
  // Removal here is followed by a frame and then a check that the published instance is empty,
  // because the test is meaningless if the adapter can still be reached.
  engine().destroy(fbInter());  // the Audience Network adapter is gone
  engine().runFrame();
  ASSERT_FALSE(AdsFBInterstitialController::instance);
  clearRecords();
  // Slot 0 is the Audience Network's: reaching the missing adapter ends the whole call in the
  // ad guard, as any missing instance does; nothing is requested or shown, no decision reported.
  mm().Load_Instertitial_Selection_Ad();
  // Comparing the whole list proves that there was exactly one error line: the call stopped at
  // slot 0 and did not go on to slots 1 and 2.
  EXPECT_EQ(logs().texts(ql::LogLevel::Error), Strings{"Ads Not Initialized"});
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(houseScenes.empty());
  // The manager stays usable: the next call ends the same way, without a crash.
  mm().Load_Instertitial_GP_Ad();
  // The log has not been cleared since the first call, so the two lines are one from each call.
  EXPECT_EQ(logs().count("Ads Not Initialized"), 2);
}

TEST_F(InterstitialTest, RoundRobinFailedSlotTwoGoesOnWithSlotThree) {
  QuillonAds::Ad_RoundRobin = true;
  stock(false, false);
  fbInter().isLoaded = false;
  // With the limit just above three, the call stops at the first step after slot 2.
  mm().total_attempt = 4;
  // Slots 0 to 3 fail one after the other. The fourth failure reaches total_attempt, so the
  // fallback runs, the attempt count returns to 0 and the counter is left at 4.
  mm().Load_Instertitial_GP_Ad();
  EXPECT_EQ(mm().count_Network, 4) << "slots 0, 1, 2 and then slot 3";
  EXPECT_EQ(mm().max_attempt, 0);
  EXPECT_EQ(events(), (Strings{"ADShow Not AT ALL"}));
}

// One round robin call started from a chosen point of the cycle. The slot tried first is
// countBefore modulo six, and maxBefore is the number of failed attempts already used up out of
// twelve.
struct SlotCase {
  const char* name;
  AdType type;
  int countBefore;
  int maxBefore;
  bool fb, admob;  // loaded flags (Unity Ads never fills in this fixture)
  Strings events;
  int countAfter;
  int maxAfter;
};

class SlotTable : public InterstitialTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(SlotTable, SlotStep) {
  const SlotCase& c = GetParam();
  QuillonAds::Ad_RoundRobin = true;
  stock(false, false);
  // The manager keeps both counters between calls. Seeding them puts a case in the middle of a
  // cycle without making the calls that would lead there.
  mm().count_Network = c.countBefore;
  mm().max_attempt = c.maxBefore;
  fbInter().isLoaded = c.fb;
  admob().check_interestitialAdmob = c.admob;
  // The three entry points work on the same pair of counters; they differ in the slots they serve,
  // as the exit case in the table shows.
  switch (c.type) {
    case AdType::SELECTION: mm().Load_Instertitial_Selection_Ad(); break;
    case AdType::GP: mm().Load_Instertitial_GP_Ad(); break;
    case AdType::EXIT: mm().Load_Instertitial(); break;
  }
  EXPECT_EQ(events(), c.events);
  EXPECT_EQ(mm().count_Network, c.countAfter);
  EXPECT_EQ(mm().max_attempt, c.maxAfter);
}

// From slot 3, attempts 3, 4 and 5 fail and 6 is slot 0 again, where Facebook shows and leaves 7.
// Exit starting at 2 makes all twelve attempts, counts 2 to 13, and ends at 14 although AdMob is
// loaded, because it passes AdMob's slot without showing it. With ten attempts already used, two
// more failures reach the limit, so the counter stops at 2. A counter of 8 is slot 2, so AdMob
// shows at once and leaves 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotTable,
    ::testing::Values(SlotCase{"FbAtSlotZeroResetsAttempts", AdType::GP, 0, 5, true, false, {"ADShow Facebook"}, 1, 0},
                      SlotCase{
                          "AdmobAtSlotTwoResetsAttempts", AdType::SELECTION, 2, 5, false, true, {"ADShow Admob"}, 3, 0},
                      SlotCase{"AdmobReachedFromSlotOne", AdType::GP, 1, 0, false, true, {"ADShow Admob"}, 3, 0},
                      SlotCase{"ExitHasNoAdmobSlot", AdType::EXIT, 2, 0, false, true, {"ADShow Not AT ALL"}, 14, 0},
                      SlotCase{"SlotsThreeToFiveAdvanceToFb", AdType::GP, 3, 0, true, false, {"ADShow Facebook"}, 7, 0},
                      SlotCase{"CounterIsModuloSix", AdType::SELECTION, 8, 2, false, true, {"ADShow Admob"}, 9, 0},
                      SlotCase{"LimitReachedMidway", AdType::GP, 0, 10, false, false, {"ADShow Not AT ALL"}, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Unity Ads needs a ready "video" placement, so this case runs over a sandbox where it fills.
class UnityReadyTest : public InterstitialTest {
 protected:
  // SetUp applies the pairs in order, so the Unity Ads entries have to come after the zero-fill
  // entries for the same keys in order to replace them.
  std::vector<std::pair<std::string, std::string>> sandbox() override {
    auto s = allFormats(0.0, 0.5);
    s.emplace_back("ads.unity.interstitial.fill_rate", "1");
    s.emplace_back("ads.unity.interstitial.latency", "0.1");
    return s;
  }
};

TEST_F(UnityReadyTest, RoundRobinUnitySuccessLeavesMaxAttempt) {
  // The placement becomes ready after its latency, so frames have to run first. The lambda reads
  // the static instance and needs no capture.
  ASSERT_TRUE(runUntil([] { return AdsUnityAdsController::instance->is_unityadready(); }, 5));
  QuillonAds::Ad_RoundRobin = true;
  clearRecords();
  // Counter 1 is the Unity Ads slot, so the first attempt of the call is the one that succeeds.
  mm().count_Network = 1;
  mm().max_attempt = 7;
  mm().Load_Instertitial_Selection_Ad();
  EXPECT_EQ(events(), (Strings{"ADShow UnityAD"}));
  // A Facebook or AdMob success puts the attempt count back to 0, as the slot table shows. A Unity
  // Ads success leaves it at 7, so a later call starts with those attempts still counted.
  EXPECT_EQ(mm().max_attempt, 7);
  EXPECT_EQ(mm().count_Network, 2);
}

TEST_F(UnityReadyTest, OrderedUnityShows) {
  ASSERT_TRUE(runUntil([] { return AdsUnityAdsController::instance->is_unityadready(); }, 5));
  order(AdPlacement::kExit, "fb,unityad");
  clearRecords();
  mm().Load_Instertitial();
  // One failed step and one that shows, all in the first pass: a success ends the walk before a
  // second pass begins.
  EXPECT_EQ(linesAmong(kSteps), (Strings{kFbStep, kUnityStep}));
  EXPECT_EQ(events(), (Strings{"ADShow UnityAD"}));
  // The show is reported at once, but the creative is waited for, since it may take some frames to
  // appear.
  EXPECT_TRUE(runUntil([] { return ql::ads::fullScreenCreative() != nullptr; }, 2)) << "the video is on screen";
}

// ---------------------------------------------------------------------------------------------
// Splash

TEST_F(InterstitialTest, SplashWithStartappFirstShowsNothingAndHasNoFallback) {
  // "startapp" leaves no step line and no event, so three passes over the other two names give six
  // lines.
  order(AdPlacement::kSplash, "startapp,fb,admob");
  QuillonAds::Ad_RoundRobin = true;  // not consulted by the splash
  stock(true, true);
  mm().Load_Splash_Ad();
  EXPECT_EQ(linesAmong(kSteps), (Strings{kFbStep, kAdmobStep, kFbStep, kAdmobStep, kFbStep, kAdmobStep}));
  // Stock is available, yet not even "ADShow Not AT ALL" is reported: the splash ends without
  // entering the house fallback at all.
  EXPECT_EQ(events(), Strings{});
  finishFrame();
  EXPECT_TRUE(houseScenes.empty());
  // An untouched counter shows that the round robin switch had no effect on the splash.
  EXPECT_EQ(mm().count_Network, 0);
}

// A leading "startapp" does not block the names behind it: the walk passes it, fails on fb and
// shows AdMob.
TEST_F(InterstitialTest, SplashShowsTheFirstLoadedNetwork) {
  order(AdPlacement::kSplash, "startapp,fb,admob");
  admob().check_interestitialAdmob = true;
  mm().Load_Splash_Ad();
  EXPECT_EQ(events(), (Strings{"ADShow Admob"}));
}

// Neither an order nor stock is set here, and the call leaves no trace, not even the fallback's
// event.
TEST_F(InterstitialTest, SplashWithoutOrderDoesNothing) {
  mm().Load_Splash_Ad();
  EXPECT_EQ(events(), Strings{});
  EXPECT_EQ(linesAmong(kSteps), Strings{});
}

// ---------------------------------------------------------------------------------------------
// House fallback

TEST_F(InterstitialTest, HouseFallbackWithoutStockTakesBothStepsAtOnceAndShowsNothing) {
  stock(false, false);
  mm().Load_BuitinInstertitial_real();
  // The position in the cycle: 0 is the GIF step, 1 the image step and 2 the rest. A missing GIF
  // lets the same call go on to the image, so one call moves it from 0 to 2.
  EXPECT_EQ(mm().lastattempt, 2);
  // This counts the steps taken, with or without stock. A resting call does not add to it.
  EXPECT_EQ(mm().countlastattempt, 2);
  EXPECT_EQ(events(), (Strings{"ADShow Not AT ALL"}));
  EXPECT_TRUE(logs().contains("static fullscreen AD"));
  clearRecords();
  mm().Load_BuitinInstertitial_real();
  EXPECT_EQ(events(), (Strings{"ADShow Not AT ALL"})) << "a later call only reports";
  finishFrame();
  EXPECT_TRUE(houseScenes.empty());
}

// Which stock exists, and the scene numbers that six fallback calls are expected to open with it:
// 2 for the GIF scene, 3 for the image scene.
struct CycleCase {
  const char* name;
  bool gif, image;
  std::vector<int> scenes;  // house scenes opened by six calls, in order
};

class HouseCycle : public InterstitialTest, public ::testing::WithParamInterface<CycleCase> {};

// The cycle: GIF, image, one resting call, and again.
TEST_P(HouseCycle, SixCalls) {
  const CycleCase& c = GetParam();
  stock(c.gif, c.image);
  // Six calls are two full rounds when both kinds are in stock, enough to see the cycle start
  // over.
  for (int i = 0; i < 6; ++i) {
    mm().Load_BuitinInstertitial_real();
    // The additive load takes effect at the end of this frame. Without it the scene lookup below
    // would find nothing to unload, and the scene would still be there for the next call.
    finishFrame();
    finishFrame();  // a house scene that opened is unloaded again by the test
    for (int s : {2, 3})
      if (engine().sceneByIndex(s)) engine().unloadScene(s);
    finishFrame();
  }
  EXPECT_EQ(houseScenes, c.scenes);
  EXPECT_EQ(events().front(), "ADShow Not AT ALL");
}

// With both in stock, calls 1 to 3 open the GIF, open the image and rest, and calls 4 to 6 repeat
// that. With the GIF alone, calls 2 and 5 spend the image step on nothing, leaving two openings.
// With the image alone, call 1 passes the empty GIF step and opens the image at once, call 2
// rests, and so calls 1, 3 and 5 open it: three openings, more than with the GIF alone.
INSTANTIATE_TEST_SUITE_P(Cases, HouseCycle,
                         ::testing::Values(CycleCase{"Both", true, true, {2, 3, 2, 3}},
                                           CycleCase{"GifOnly", true, false, {2, 2}},
                                           CycleCase{"ImageOnly", false, true, {3, 3, 3}},
                                           CycleCase{"None", false, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterstitialTest, HouseFallbackEventsInOrder) {
  stock(true, true);
  mm().Load_BuitinInstertitial_real();
  mm().Load_BuitinInstertitial_real();
  mm().Load_BuitinInstertitial_real();
  // Every call reports "ADShow Not AT ALL" before it looks for stock. The third has no house event
  // after it, which marks it as the resting one.
  EXPECT_EQ(events(), (Strings{"ADShow Not AT ALL", "ADShow Gif", "ADShow Not AT ALL", "ADShow fullscreen",
                               "ADShow Not AT ALL"}));
  EXPECT_EQ(mm().lastattempt, 0) << "the resting call starts the cycle over";
  // Two calls took a step and the third rested, so the count stays at 2 while the position has
  // gone back to 0.
  EXPECT_EQ(mm().countlastattempt, 2);
}

TEST_F(InterstitialTest, HouseStepCounterWrapsAtItsLimit) {
  stock(false, false);
  for (int i = 0; i < 5; ++i) mm().Load_BuitinInstertitial_real();
  // Calls 1, 3 and 5 each take two steps (2, 4, 6 -> wraps to 0); 2 and 4 rest.
  EXPECT_EQ(mm().countlastattempt, 0);
  // The position does not follow the wrap of the step counter: the fifth call took both steps, so
  // the next call rests.
  EXPECT_EQ(mm().lastattempt, 2);
}

TEST_F(InterstitialTest, HouseFallbackWithoutTheGifCacheIsReported) {
  QuillonAds::arlistgif = {"https://promo.example/gif/com.example.one.gif"};
  // A missing hook is not the same as a hook that answers 0. With 0 the call moves on to the image
  // step; here it logs the missing-instance line after its first event, and no house event
  // follows.
  HouseAdStock::gifCount = nullptr;
  mm().Load_BuitinInstertitial_real();
  EXPECT_TRUE(logs().contains("Ads Not Initialized"));
  EXPECT_EQ(events(), (Strings{"ADShow Not AT ALL"}));
}

TEST_F(InterstitialTest, HouseFallbackHidesTheBannersFirst) {
  stock(true, false);
  // Set by hand to stand for a visible banner, since no banner fills in this sandbox.
  admob().is_admobban_show = true;
  mm().Load_BuitinInstertitial_real();
  EXPECT_FALSE(admob().is_admobban_show);
}

TEST_F(InterstitialTest, BuiltinInterstitialAnswersFalse) {
  // Despite the similar name, this call does not run the fallback: the "_real" variant reports an
  // event each time, this one reports none.
  EXPECT_FALSE(mm().Load_BuitinInstertitial());
  EXPECT_EQ(events(), Strings{});
}

// ---------------------------------------------------------------------------------------------
// The shipped placeholder house scenes close themselves

TEST_F(InterstitialTest, ShippedHouseScenesCloseOnTheirButtonRaisingCrossbtn) {
  quillon::AppOptions options;
  quillon::registerScenes(engine(), options);
  // Registered after registerScenes, so that index 0 is an empty scene whatever the application's
  // own list assigns to it.
  engine().registerScene({0, "base", [](ql::Scene&) {}});
  int closed = 0;
  AdsMainManagerController::crossbtn.subscribe([&](ql::Object*, const AdEventArgs&) { ++closed; });
  // The order of the two rounds matters. The manager keeps its position between calls, so the
  // first call takes the GIF step and the second the image step; the stock of each round matches
  // the step that is due.
  for (const bool gif : {true, false}) {
    SCOPED_TRACE(gif ? "GIF" : "image");
    stock(gif, !gif);
    mm().Load_BuitinInstertitial_real();
    finishFrame();
    const int index = gif ? 2 : 3;
    ASSERT_NE(engine().sceneByIndex(index), nullptr) << "the house scene is open on top";
    // One more frame without input tells a scene that waits for its button from one that closes by
    // itself.
    finishFrame();
    ASSERT_NE(engine().sceneByIndex(index), nullptr) << "and stays until it is closed";
    // The lookup is by name across the engine, so the house scene of the previous round has to be
    // gone by now. That is checked at the end of each round.
    ql::GameObject* close = engine().find("CloseButton");
    ASSERT_NE(close, nullptr);
    close->getComponent<ql::Button>()->onClick.invoke();
    finishFrame();
    EXPECT_EQ(engine().sceneByIndex(index), nullptr);
    EXPECT_TRUE(engine().sceneByIndex(0)->isLoaded());
  }
  // One crossbtn event for each scene closed, the GIF one and the image one.
  EXPECT_EQ(closed, 2);
}

// ---------------------------------------------------------------------------------------------
// Order lookup and native priority

TEST_F(InterstitialTest, OrderLookup) {
  // The first argument below is the placement number, 3 for the banner, and the second is the
  // position in its order, counted from 0.
  order(AdPlacement::kBanner, "admob,fb,applovin");
  EXPECT_EQ(mm().get_adnetworkname(3, 0), "admob");
  EXPECT_EQ(mm().get_adnetworkname(3, 2), "applovin");
  // A position past the end and a placement without an order give the same text, so a caller can
  // stop at that text without knowing the length of the order.
  EXPECT_EQ(mm().get_adnetworkname(3, 9), "no_namefound");
  EXPECT_EQ(mm().get_adnetworkname(4, 0), "no_namefound");
}

// A tag and the network expected to come first for it, with the three native orders set as in the
// test below.
struct NativeCase {
  const char* tag;
  const char* expected;
};

class NativePriority : public InterstitialTest, public ::testing::WithParamInterface<NativeCase> {};

// The three orders begin with different names, so the answer tells which of them was read.
TEST_P(NativePriority, FirstNameOfTheTagsOrder) {
  order(AdPlacement::kNativeLoading, "admob,fb");
  order(AdPlacement::kNativeSplash, "fb,admob");
  order(AdPlacement::kNativePanel, "startapp");
  const NativeCase& c = GetParam();
  EXPECT_EQ(mm().Get_Native_Priority(c.tag), c.expected);
  EXPECT_TRUE(logs().contains(std::string("********************************** tag ") + c.tag));
  EXPECT_TRUE(logs().contains(std::string("**********************************") + c.expected));
}

// Tags are matched exactly, and "Panal" is the spelling that selects the panel order. A tag that
// matches none, such as "panal", "Gameplay" or the empty string, gets the same answer as
// "Loading".
INSTANTIATE_TEST_SUITE_P(Cases, NativePriority,
                         ::testing::Values(NativeCase{"Loading", "admob"}, NativeCase{"Splash", "fb"},
                                           NativeCase{"Panal", "startapp"}, NativeCase{"Gameplay", "admob"},
                                           NativeCase{"", "admob"}, NativeCase{"panal", "admob"}));

// A known tag whose order is empty passes on the lookup's "no_namefound" text; it does not borrow
// the first name of another placement.
TEST_F(InterstitialTest, NativePriorityOfAnEmptyOrder) {
  EXPECT_EQ(mm().Get_Native_Priority("Splash"), "no_namefound");
}

// ---------------------------------------------------------------------------------------------
// Events

TEST(AdEventTest, RaiseCallsEveryHandlerOfTheListAsItIs) {
  AdEvent e;
  std::vector<int> calls;
  // The returned token is what unsubscribe needs later. The sender is null because raise() is
  // called without one.
  const auto a = e.subscribe([&](ql::Object* sender, const AdEventArgs&) {
    EXPECT_EQ(sender, nullptr);
    calls.push_back(1);
  });
  e.subscribe([&](ql::Object*, const AdEventArgs&) { calls.push_back(2); });
  e.raise();
  e.unsubscribe(a);
  e.raise();
  // The first raise adds 1 and 2, the second adds 2 alone because handler a is gone, and the raise
  // after clear() adds nothing.
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));
  e.clear();
  e.raise();
  EXPECT_EQ(calls.size(), 3u);
}

TEST(AdEventTest, AHandlerMayUnsubscribeWhileTheEventIsRaised) {
  AdEvent e;
  int second = 0;
  // Declared before the subscription because the handler captures it by reference. It holds the
  // real token by the time the event is raised.
  AdEvent::Token first = 0;
  first = e.subscribe([&](ql::Object*, const AdEventArgs&) { e.unsubscribe(first); });
  e.subscribe([&](ql::Object*, const AdEventArgs&) { ++second; });
  // The first handler removes itself in the middle of the raise. Walking the live list could skip
  // or invalidate the second one, hence the check that it was still called once.
  e.raise();
  EXPECT_EQ(second, 1) << "the list read at the start is called to the end";
  EXPECT_EQ(e.size(), 1u);
}

TEST(AdEventTest, ConcurrentSubscribersAreAllKept) {
  AdEvent e;
  std::atomic<int> hits{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // Four threads with 200 subscriptions each make the 800 expected below; a lost update
      // between two threads would leave fewer.
      for (int i = 0; i < 200; ++i) e.subscribe([&](ql::Object*, const AdEventArgs&) { ++hits; });
    });
  for (int i = 0; i < 50; ++i) e.raise();  // raising meanwhile is safe
  for (auto& t : threads) t.join();
  EXPECT_EQ(e.size(), 800u);
  // How many handlers the fifty raises reached depends on timing, so that number is dropped. With
  // all threads joined, one more raise must reach exactly 800.
  hits = 0;
  e.raise();
  EXPECT_EQ(hits.load(), 800);
}

TEST_F(InterstitialTest, CrossbtnReachesSubscribersOnly) {
  int calls = 0;
  // The event is static and can be raised with an empty list, so a house scene may close although
  // nobody listens.
  AdsMainManagerController::raise_fullinster_crossbtn_Event();  // nobody subscribed: nothing
  const auto t = AdsMainManagerController::crossbtn.subscribe([&](ql::Object*, const AdEventArgs&) { ++calls; });
  AdsMainManagerController::raise_fullinster_crossbtn_Event();
  AdsMainManagerController::crossbtn.unsubscribe(t);
  AdsMainManagerController::raise_fullinster_crossbtn_Event();
  // Three raises, one call: the first came before the subscription and the last after its removal.
  EXPECT_EQ(calls, 1);
}

// Long orders and a record that holds the lookup's "not found" text: the walk sees the order as
// get_adnetworkname answers it, position after position.
struct LongOrderCase {
  // Steps and events for one long or unusual order. AdMob counts as loaded in every case, so a
  // missing AdMob step means that its position was not reached.
  const char* name;
  std::string order;
  Strings steps;  // dispatcher step lines
  Strings events;
};

class LongOrder : public InterstitialTest, public ::testing::WithParamInterface<LongOrderCase> {};

// Each name brings its own comma, so a name appended to the result takes the next position:
// unknownNames(20) fills positions 0 to 19 and "admob" lands at 20.
std::string unknownNames(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "chartboost,";
  return out;
}

TEST_P(LongOrder, WalksThePositionsTheLookupAnswers) {
  const LongOrderCase& c = GetParam();
  order(AdPlacement::kGameplay, c.order);
  stock(false, false);
  // With AdMob ready, reaching its position would show it. That is what makes the "no_namefound"
  // case conclusive: the walk stops at position 1 in every pass and the loaded AdMob at position 2
  // stays untouched.
  admob().check_interestitialAdmob = true;
  mm().Load_Instertitial_GP_Ad();
  EXPECT_EQ(linesAmong(kSteps), c.steps);
  EXPECT_EQ(events(), c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongOrder,
    ::testing::Values(
        // Twenty unknown names before AdMob: the twenty-first position is reached and shows.
        LongOrderCase{"AdmobAtPositionTwentyShows", unknownNames(20) + "admob", {kAdmobStep}, {"ADShow Admob"}},
        LongOrderCase{"UnknownNamesOnlyEndInTheFallback", unknownNames(30), {}, {"ADShow Not AT ALL"}},
        // The lookup answers "no_namefound" for that position, which ends the order there.
        LongOrderCase{
            "NotFoundTextEndsTheOrder", "fb,no_namefound,admob", {kFbStep, kFbStep, kFbStep}, {"ADShow Not AT ALL"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The networks fill, late: every decision made while their loads are in flight asks again.
class LateFillTest : public InterstitialTest {
 protected:
  // Everything fills, but half a second later, so calls made without running frames in between
  // find every load still pending.
  std::vector<std::pair<std::string, std::string>> sandbox() override { return allFormats(1.0, 0.5); }
};

TEST_F(LateFillTest, RequestsWhileLoadingAskAgainAndOnlyTheLastAnswerArrives) {
  order(AdPlacement::kGameplay, "admob,fb");
  stock(false, false);
  // No frame runs inside the loop, so no answer can arrive between the calls.
  for (int i = 0; i < 3; ++i) mm().Load_Instertitial_GP_Ad();
  // Three passes over both networks, three times: each failed step is a new request.
  EXPECT_EQ(requestCount(Network::AdMob, Format::Interstitial), 9);
  EXPECT_EQ(requestCount(Network::AudienceNetwork, Format::Interstitial), 9);
  ASSERT_TRUE(runUntil([&] { return admob().check_interestitialAdmob && fbInter().isLoaded; }, 5));
  // A few more frames after both flags are set, so that an answer to one of the superseded
  // requests would have time to arrive and spoil the counts of one below.
  engine().runFrames(3);
  // Counts whole lines logged since SetUp; each comparison adds 1 or 0.
  auto count = [&](const std::string& line) {
    int n = 0;
    for (const auto& t : logs().texts(ql::LogLevel::Info)) n += t == line;
    return n;
  };
  EXPECT_EQ(count("Interstitial_HandleAdLoaded event received."), 1);
  EXPECT_EQ(count("Interstitial ad loaded."), 1);
  // The loading ad keeps one handler per event, however often it was asked again.
  ASSERT_NE(AdsManagerMainMenu::InterstitialView, nullptr);
  // A second handler on any of these events would run the adapter's reaction twice for one answer,
  // so nine requests must not add up to nine subscriptions.
  EXPECT_EQ(AdsManagerMainMenu::InterstitialView->OnAdLoaded.size(), 1u);
  EXPECT_EQ(AdsManagerMainMenu::InterstitialView->OnAdFailedToLoad.size(), 1u);
  EXPECT_EQ(AdsManagerMainMenu::InterstitialView->OnAdClosed.size(), 1u);
  EXPECT_EQ(AdsManagerMainMenu::InterstitialView->OnAdOpening.size(), 1u);
  clearRecords();
  mm().Load_Instertitial_GP_Ad();
  EXPECT_EQ(events(), (Strings{"ADShow Admob"}));
  ASSERT_NE(ql::ads::fullScreenCreative(), nullptr) << "the loaded AdMob interstitial is on screen";
  // The next AdMob interstitial is requested at once on a new object; the one on screen stays.
  EXPECT_EQ(requestCount(Network::AdMob, Format::Interstitial), 1);
  mm().Load_Instertitial_GP_Ad();
  // The replacement AdMob load has not answered yet, so its step fails, and the Facebook ad that
  // was loaded earlier is shown. The list holds both events because the records were not cleared
  // in between.
  EXPECT_EQ(events(), (Strings{"ADShow Admob", "ADShow Facebook"}));
}

TEST_F(InterstitialTest, StartClearsTheFlagsAndTheManagerSurvivesSceneLoads) {
  // A manager whose banner flags are set between its creation and its start, as a scene's
  // values would be: start clears every one.
  ql::GameObject& object = engine().createObject("AnotherManager");
  // The component starts in the next frame, so the flags set right after this line are in place
  // before start runs.
  AdsMainManagerController& fresh = object.addComponent<AdsMainManagerController>();
  for (bool* flag : {&fresh.is_admobbaner, &fresh.is_facebookbaner, &fresh.is_unitybanner, &fresh.is_nativebanercheck,
                     &fresh.is_banner, &fresh.is_mpbaner})
    *flag = true;
  engine().runFrame();
  EXPECT_FALSE(fresh.is_admobbaner || fresh.is_facebookbaner || fresh.is_unitybanner || fresh.is_nativebanercheck ||
               fresh.is_banner || fresh.is_mpbaner);
  // The manager made last has replaced the fixture's one as the published instance, so mm() now
  // answers with this object.
  ASSERT_EQ(AdsMainManagerController::instance.get(), &fresh);
  engine().registerScene({4, "menu", [](ql::Scene&) {}});
  // Unlike the house ads, this load replaces the current scene, which is what the manager has to
  // outlive.
  engine().loadScene(4);
  finishFrame();
  EXPECT_EQ(AdsMainManagerController::instance.get(), &fresh) << "the manager lives on across the load";
  EXPECT_EQ(AdsMainManagerController::adTypeName(AdType::GP), std::string("GP"));
}

}  // namespace
}  // namespace mediation_test
