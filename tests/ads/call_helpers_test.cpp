// The ad call helpers: the AdLoading overlay, the real-time delay of AdCallingHelper, the
// big-banner hide, AdsUtils and the AdsStart diagnostics screen.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "ads/ad_calling.h"
#include "ads/ad_load_warning.h"
#include "ads/ads_start.h"
#include "ads/mediation_fixture.h"
#include "content/app.h"
#include "platform/movie.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "sdk/state.h"
#include "startup/agame_utils.h"
#include "support/app_fixture.h"
#include "support/movie_clip.h"

using namespace quillon;

namespace mediation_test {
namespace {

using Strings = std::vector<std::string>;
// The helper logs this line when its wait is over and before it steps into the manager, so the
// line shows up even when no manager exists. The tests use its presence and its time stamp to
// measure the delay.
const std::string kHelperGp = "*************Load_Instertitial from Helper  GP  **************";

// Gives each interstitial placement a single network of its own, so the "Func Called" line in the
// log tells which placement was walked.
class CallHelpersTest : public MediationTest {
 protected:
  // The base set-up has to come first because it builds the manager that the orders apply to. The
  // two lists are shared static state, so they are emptied here to keep entries from an earlier
  // test out of the walks.
  void SetUp() override {
    MediationTest::SetUp();
    order(AdPlacement::kGameplay, "fb");
    order(AdPlacement::kSelection, "admob");
    order(AdPlacement::kExit, "unityad");
    QuillonAds::arlistgif.clear();
    QuillonAds::arlistfullinster.clear();
  }
  // Seconds of run clock since the start of the test body's call.
  double now() { return clock().now(); }
};

// The time scale is zero for the whole wait, so the call can only get through if the delay counts
// real seconds. A wait on scaled game time would never end here.
TEST_F(CallHelpersTest, GameplayCallWithFrozenTimeReachesTheManagerAfterOneRealSecond) {
  AdIDs::AdDelayValue = "1";
  engine().setTimeScale(0);  // the result panel froze the game
  const double start = now();
  AdLoadWarning::Instance().CallAdWarning(AdType::GP);
  // The two steps straddle the one second delay: 0.95 s is still too early, and 0.95 + 0.1 = 1.05
  // s is past it.
  engine().runFor(0.95);
  EXPECT_FALSE(logs().contains(kHelperGp)) << "not before the delay";
  EXPECT_EQ(events(), (Strings{"Direct Ad Calling Without Mopub"}));
  engine().runFor(0.1);
  ASSERT_TRUE(logs().contains(kHelperGp));
  // A wait can only end on a frame, so the line may come up to one frame of 1/60 s late. The extra
  // 1e-9 absorbs floating point rounding.
  EXPECT_NEAR(logs().timeOf(kHelperGp) - start, 1.0, 1.0 / 60 + 1e-9);
  EXPECT_TRUE(logs().contains("facebook Func Called . . . . ."));
  // The first event is reported by the call itself, the second by the routine after its wait, and
  // the last by the manager when its walk finds nothing to show.
  EXPECT_EQ(events(),
            (Strings{"Direct Ad Calling Without Mopub", "Direct Ad Calling Without Mopub", "ADShow Not AT ALL"}));
  EXPECT_EQ(AdLoadWarning::Instance().LoadType, AdType::GP);
}

// Even a delay of zero gives up the rest of the current frame, so the caller returns before the
// manager does any work.
TEST_F(CallHelpersTest, ZeroDelayReachesTheManagerOnTheNextFrame) {
  AdIDs::AdDelayValue = "0";
  AdLoadWarning::Instance().CallAdWarning(AdType::GP);
  EXPECT_FALSE(logs().contains(kHelperGp)) << "not within the call";
  engine().runFrame();
  EXPECT_TRUE(logs().contains(kHelperGp));
}

// One row of the delay table: the configured text and the wait it must lead to.
struct DelayCase {
  const char* name;
  // An empty optional means the value was never set, which is a different case from a value that
  // is an empty string.
  std::optional<std::string> value;
  double seconds;  // < 0: the manager is never reached
};

class DelayTable : public CallHelpersTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DelayTable, Delay) {
  const DelayCase& c = GetParam();
  AdIDs::AdDelayValue = c.value;
  const double start = now();
  AdLoadWarning::Instance().CallAdWarning(AdType::SELECTION);
  // Four seconds is twice the longest valid delay in the table, so a line still absent by then was
  // not merely late.
  engine().runFor(4);
  const std::string reached = "*************Load_Instertitial from Helper  SELECTION  **************";
  if (c.seconds < 0) {
    EXPECT_FALSE(logs().contains(reached));
    // This single event comes from the call itself, before the value is read by the routine. A
    // second copy would mean that the wait had been completed.
    EXPECT_EQ(events(), (Strings{"Direct Ad Calling Without Mopub"})) << "nothing is shown for this call";
    EXPECT_TRUE(logs().containsSubstring("AdDelayValue")) << "the routine ends with an error naming the value";
  } else {
    ASSERT_TRUE(logs().contains(reached));
    EXPECT_NEAR(logs().timeOf(reached) - start, c.seconds, 1.0 / 60 + 1e-9);
    EXPECT_TRUE(logs().contains("Admob Func Called . . . . ."));
  }
}

// The whole text must be a number, though blanks around it are accepted: " 1.5 " waits 1.5 s,
// while "1s" is refused instead of being read as 1. "nan" is refused as well, although common
// number parsers accept it, because it is no usable length of time.
INSTANTIATE_TEST_SUITE_P(Cases, DelayTable,
                         ::testing::Values(DelayCase{"Half", "0.5", 0.5}, DelayCase{"Two", "2", 2.0},
                                           DelayCase{"Blanks", " 1.5 ", 1.5}, DelayCase{"Words", "abc", -1},
                                           DelayCase{"Unit", "1s", -1}, DelayCase{"Empty", "", -1},
                                           DelayCase{"Absent", std::nullopt, -1}, DelayCase{"NaN", "nan", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers the exit placement, whose order holds only unityad. The gameplay and selection types are
// covered by the delay tests above.
TEST_F(CallHelpersTest, EachTypeReachesItsPlacement) {
  AdIDs::AdDelayValue = "0";
  AdLoadWarning::Instance().CallAdWarning(AdType::EXIT);
  engine().runFrame();
  EXPECT_TRUE(logs().contains("*************Load_Instertitial from Helper  EXIT  **************"));
  EXPECT_TRUE(logs().contains("unity Func Called . . . . ."));
}

// A second call neither cancels nor restarts the first wait. The calls are made at 0 s and 0.5 s,
// so they fall due at 1.0 s and 1.5 s, and the run ends at 1.7 s with both through.
TEST_F(CallHelpersTest, ACallAgainBeforeTheDelayReachesTheManagerTwice) {
  AdIDs::AdDelayValue = "1";
  AdLoadWarning::Instance().CallAdWarning(AdType::GP);
  engine().runFor(0.5);
  AdLoadWarning::Instance().CallAdWarning(AdType::GP);
  engine().runFor(1.2);
  EXPECT_EQ(logs().count(kHelperGp), 2);
}

TEST_F(CallHelpersTest, WithoutTheHelperTheCallIsReportedAndLogged) {
  manager->getComponent<AdCallingHelper>()->setEnabled(false);
  // The component is only relied on to be gone after the following frame. The records are cleared
  // after that, so that just the output of showAd is checked.
  engine().destroy(*manager->getComponent<AdCallingHelper>());
  engine().runFrame();
  clearRecords();
  AdCalling::showAd(AdType::GP);
  EXPECT_EQ(events(), (Strings{"Direct Ad Calling Without Mopub"}));
  EXPECT_TRUE(logs().contains("Ads Not Initialized"));
}

// Removes only the manager component and keeps the helper, so the wait can run to its end and then
// find nothing to call. The two assertions on the instances confirm this split state before the
// call is made.
TEST_F(CallHelpersTest, AdCalledReachingAMissingManagerEndsItsRoutineWithOneErrorLine) {
  engine().destroy(mm());  // the helper stays, the manager goes
  engine().runFrame();
  ASSERT_FALSE(AdsMainManagerController::instance);
  ASSERT_TRUE(AdCallingHelper::AdCallingHelper_ins);
  AdIDs::AdDelayValue = "0";
  clearRecords();
  AdCalling::showAd(AdType::GP);
  // With a zero delay the routine resumes on the next frame. The frames after that would reveal an
  // error line that is repeated.
  engine().runFrames(3);
  // The wait ran and reported; the routine's step into the manager has no guard of its own, so
  // the missing manager ends the routine with the engine's error line, once, and nothing shows.
  EXPECT_TRUE(logs().contains(kHelperGp));
  // One event is from the call and one from the routine. The manager's own "ADShow Not AT ALL" is
  // missing because its walk never began.
  EXPECT_EQ(events(), (Strings{"Direct Ad Calling Without Mopub", "Direct Ad Calling Without Mopub"}));
  const Strings errors = logs().texts(ql::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("reference to a missing object"), std::string::npos) << errors[0];
  EXPECT_TRUE(houseScenes.empty());
  // The helper goes on working once a manager is there again.
  engine().instantiate(adManagerTemplate());
  // The new manager gets a frame to start and publish itself, and whatever it records while
  // starting is then cleared away.
  engine().runFrame();
  clearRecords();
  AdCalling::showAd(AdType::GP);
  engine().runFrames(3);
  EXPECT_TRUE(logs().texts(ql::LogLevel::Error).empty());
  EXPECT_EQ(events().back(), "ADShow Not AT ALL");
}

// ---------------------------------------------------------------------------------------------
// The overlay

TEST_F(CallHelpersTest, OverlayIsMadeOnFirstUseShownByACallAndHidesWhenItsAnimationEnds) {
  AdIDs::AdDelayValue = "5";
  AdLoadWarning& w = AdLoadWarning::Instance();
  // Instance() logs "Null" when it finds no overlay and has to make one.
  EXPECT_TRUE(logs().contains("Null"));
  EXPECT_FALSE(w.gameObject().activeSelf()) << "hidden until a placement shows it";
  EXPECT_EQ(&AdLoadWarning::Instance(), &w) << "made once";
  w.CallAdWarning(AdType::SELECTION);
  EXPECT_TRUE(logs().contains("Activing"));
  EXPECT_TRUE(w.gameObject().activeSelf());
  // From here on only real time advances, so the bar can fill and the overlay can close only if
  // the animation ignores the time scale.
  engine().setTimeScale(0);
  engine().runFor(w.animationSeconds * 0.5);
  EXPECT_TRUE(ql::ui::isVisible(w.gameObject()));
  ql::UiImage* bar = ql::ui::findImage("AdLoadingBar");
  ASSERT_NE(bar, nullptr);
  // Half of the animation has run, so the fill should be near 0.5. The wide bounds leave room for
  // stepping in whole frames.
  EXPECT_GT(bar->fillAmount, 0.3f);
  EXPECT_LT(bar->fillAmount, 0.7f);
  // The two steps add up to 0.5 + 0.6 = 1.1 times the length of the animation, which takes it past
  // its end.
  engine().runFor(w.animationSeconds * 0.6);
  EXPECT_FALSE(w.gameObject().activeSelf()) << "the animation ran in real time and ended";
}

TEST_F(CallHelpersTest, TappingTheOverlayHidesIt) {
  AdIDs::AdDelayValue = "5";
  AdLoadWarning& w = AdLoadWarning::Instance();
  w.CallAdWarning(AdType::GP);
  engine().runFrame();
  EXPECT_TRUE(ql::ui::click("AdLoadingPanel"));
  EXPECT_FALSE(w.gameObject().activeSelf());
  // Despite its name, LoadIT is the call that hides the overlay.
  w.LoadIT();  // hiding twice is harmless
  EXPECT_FALSE(w.gameObject().activeSelf());
}

TEST_F(CallHelpersTest, OverlayGoesWithItsSceneAndANewOneIsMade) {
  AdLoadWarning& first = AdLoadWarning::Instance();
  // The reference object can be tested after the overlay is destroyed. The plain reference first
  // dangles once the scene is replaced and must not be used from then on.
  ql::Ref<AdLoadWarning> ref(first);
  engine().registerScene({4, "menu", [](ql::Scene&) {}});
  engine().loadScene(4);
  engine().runFrame();
  EXPECT_FALSE(ref) << "the overlay belonged to the scene it was made in";
  logs().clear();
  // The accessor has to notice that the overlay it made earlier is gone. Returning the old one
  // would hand out a destroyed object.
  AdLoadWarning& second = AdLoadWarning::Instance();
  EXPECT_TRUE(logs().contains("Null"));
  EXPECT_EQ(second.gameObject().scene()->buildIndex(), 4);
}

// ---------------------------------------------------------------------------------------------
// Big banner and AdsUtils

TEST_F(CallHelpersTest, HideBigBannerWithoutABigBannerOnlyClearsPanelActivate) {
  // The flag is set first, so that finding it false afterwards can only be the work of the call.
  AdCallingHelper::PanelActivate = true;
  AdCallingHelper::HideBigBanner();
  EXPECT_FALSE(AdCallingHelper::PanelActivate);
  EXPECT_FALSE(logs().contains("hide big banner"));
  EXPECT_FALSE(logs().contains("Ads Not Initialized"));
}

TEST_F(CallHelpersTest, HideBigBannerHidesAnExistingBigBanner) {
  admob().request_Big_banner("ca-app-pub-0/big");
  AdCallingHelper::PanelActivate = true;
  AdCallingHelper::HideBigBanner();
  EXPECT_TRUE(logs().contains("hide big banner"));
  EXPECT_FALSE(AdCallingHelper::PanelActivate);
}

// Hiding the view comes before clearing the flag. When the hide fails the error is logged and the
// flag keeps its value of true, so a caller can't take a cleared flag for granted.
TEST_F(CallHelpersTest, HideBigBannerErrorLeavesPanelActivate) {
  admob().request_Big_banner("ca-app-pub-0/big");
  // Destroying the manager at once takes the adapter with it, while the static view remains set.
  // The hide therefore goes past its check for a big banner and fails on the missing adapter.
  engine().destroyImmediate(*manager);  // the big banner view stays, its adapter is gone
  ASSERT_TRUE(AdsManagerMainMenu::big_bannerView);
  AdCallingHelper::PanelActivate = true;
  AdCallingHelper::HideBigBanner();
  EXPECT_TRUE(logs().contains("Ads Not Initialized"));
  EXPECT_TRUE(AdCallingHelper::PanelActivate);
}

TEST_F(CallHelpersTest, HelpersArePublishedWhenTheyStart) {
  EXPECT_TRUE(AdCallingHelper::AdCallingHelper_ins);
  ASSERT_TRUE(AdsUtils::instance);
  EXPECT_EQ(AdsUtils::instance->GameBannerPositionObj, AdsUtils::BannerPosition::BOTTOM);
  // Pins the numeric value, so reordering the enumerators would fail here.
  EXPECT_EQ(static_cast<int>(AdsUtils::BIGBannerPosition::RIGHT), 1);
}

// ---------------------------------------------------------------------------------------------
// The diagnostics screen

class AdsStartTest : public CallHelpersTest {
 protected:
  // The product name must be set before the screen opens, because the screen shows it when it
  // starts. The frame lets that start run, and the clearing then removes the start's own events,
  // so each test sees only what it triggers itself.
  void SetUp() override {
    CallHelpersTest::SetUp();
    ql::setUrlOpener([](const std::string&) {});  // record, never launch
    ql::clearOpenedUrls();
    AGameUtils::PRODUCT_NAME = "Quillon Strike";
    screen = &openAdsStartScreen(engine());
    engine().runFrame();
    clearRecords();
  }
  std::string text() { return screen->maintext->text; }
  AdsStart* screen = nullptr;
};

TEST_F(AdsStartTest, StartsWithTheProductNameAndItsEvents) {
  EXPECT_EQ(text(), "Quillon Strike");
  EXPECT_EQ(&openAdsStartScreen(engine()), screen) << "one screen at a time";
}

// Builds an engine by hand, because the fixture above clears the records once the screen has
// started and would lose these two events. The SDK state is shared between tests, so it is reset
// before and after.
TEST(AdsStartEvents, StartLogsItsTwoEvents) {
  quillon::sdk::resetAll();
  ql::analytics::ScopedRecorder rec;
  ql::Engine engine;
  engine.registerScene({0, "s", [](ql::Scene&) {}});
  engine.loadSceneNow(0);
  ql::analytics::facebookInit();
  engine.runFrame();
  openAdsStartScreen(engine);
  engine.runFrame();
  EXPECT_EQ(rec->names(ql::analytics::Sdk::Facebook), (Strings{"Level-1"}));
  EXPECT_EQ(rec->names(ql::analytics::Sdk::Flurry), (Strings{"Level Fail"}));
  quillon::sdk::resetAll();
}

// An icon address or plain name, and the package name expected from it.
struct ProductCase {
  const char* in;
  const char* out;
};

class ProductName : public AdsStartTest, public ::testing::WithParamInterface<ProductCase> {};

TEST_P(ProductName, Derived) { EXPECT_EQ(screen->GetProductName(GetParam().in), GetParam().out); }

// The name is what follows the last slash, cut at its last dot: ".../com.example.game.png" gives
// "com.example.game". Without a slash the text is returned whole, otherwise "com.example.game"
// would lose its last part. Dots before the last slash don't count, so ".../icons/noext" gives
// "noext", and a trailing slash leaves an empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProductName,
    ::testing::Values(ProductCase{"https://promo.example/icons/com.example.game.png", "com.example.game"},
                      ProductCase{"com.example.game", "com.example.game"},
                      ProductCase{"no-slash-or-dot", "no-slash-or-dot"},
                      ProductCase{"https://promo.example/icons/noext", "noext"}, ProductCase{"a/b.c/", ""}));

TEST_F(AdsStartTest, ButtonsShowValuesAndOpenTheStoresWebPages) {
  // All the entries are the same, so the result does not depend on which one the screen picks.
  QuillonAds::arrpackages.fill(std::string("https://promo.example/icons/com.example.game.png"));
  AGameUtils::PACKAGE_NAME = "com.quillon.strike";
  AGameUtils::MORE_APPS_DN = "Quillon Games & Co";
  QuillonAds::UR = "https://config.example/global.xml";

  ASSERT_TRUE(ql::ui::click("AdsStart_get_bundleindetifier"));
  EXPECT_EQ(text(), "com.quillon.strike");
  ASSERT_TRUE(ql::ui::click("AdsStart_get_siteurl"));
  EXPECT_EQ(text(), "https://config.example/global.xml");
  ASSERT_TRUE(ql::ui::click("AdsStart_get_domainname"));
  EXPECT_EQ(text(), "Quillon Games & Co");
  screen->printpackages();
  const auto& urls = ql::openedUrls();
  // The domain name button opened the first page and printpackages the second. The other two
  // buttons only show their values.
  ASSERT_EQ(urls.size(), 2u);
  // The space becomes %20 and the ampersand %26. A bare ampersand would end the id value early and
  // cut the name short.
  EXPECT_EQ(urls[0], "https://play.google.com/store/apps/developer?id=Quillon%20Games%20%26%20Co")
      << "the name is a query value, so it is escaped";
  EXPECT_EQ(text(), "https://promo.example/icons/com.example.game.png");
  EXPECT_EQ(urls[1], "https://play.google.com/store/apps/details?id=com.example.game");
}

TEST_F(AdsStartTest, PrintPackagesWithoutAPromotionListSaysSoAndOpensNothing) {
  screen->printpackages();
  EXPECT_EQ(text(), "No promotion package: the configuration documents have not been read yet");
  EXPECT_TRUE(ql::openedUrls().empty());
}

TEST_F(AdsStartTest, PrintPackagesOnAndroidTakesThePackageFromTheIconList) {
  // On Android the documents fill the filtered icon list, not the ten packages.
  QuillonAds::arlist = {"https://promo.example/icons/com.example.other.png"};
  // The promotion packages are not set in this test, so the name can only come from arlist. It is
  // derived in the same way, by dropping the path and the ".png".
  ASSERT_TRUE(ql::ui::click("AdsStart_printpackages"));
  EXPECT_EQ(text(), "https://promo.example/icons/com.example.other.png");
  ASSERT_EQ(ql::openedUrls().size(), 1u);
  EXPECT_EQ(ql::openedUrls()[0], "https://play.google.com/store/apps/details?id=com.example.other");
}

TEST_F(AdsStartTest, MovieButtonPlaysTheLoadingMovieAndATouchEndsIt) {
  // The screen plays the streaming folder's loading.mp4 (a test clip here: this program does not
  // wait for the build's assets).
  const ql::test::TempDir folder("adsstart-movie");
  ASSERT_FALSE(ql::test::makeTestClip(folder, "loading.mp4").empty());
  // The movie is looked up as loading.mp4 in this folder, so the path is switched over only after
  // the clip has been written there.
  ql::paths().streamingAssets = folder.string();
  ASSERT_TRUE(ql::ui::click("AdsStart_showmovie"));
  ASSERT_NE(ql::playingMovie(engine()), nullptr);
  ASSERT_TRUE(ql::ui::click(ql::kMovieSkipButton));
  // The movie is only expected to be gone after the frame that follows the touch.
  engine().runFrame();
  EXPECT_EQ(ql::playingMovie(engine()), nullptr);
  EXPECT_TRUE(logs().contains("movie " + ql::paths().streamingAssets + "/loading.mp4 skipped"));
}

// Unlike the loading overlay, which goes with its scene, this screen survives a scene change and
// stays until its close button is used.
TEST_F(AdsStartTest, LevelLoadGoesToTheNextSceneAndTheScreenStays) {
  engine().registerScene({1, "next", [](ql::Scene&) {}});
  ASSERT_TRUE(ql::ui::click("AdsStart_levelload"));
  engine().runFrame();
  EXPECT_EQ(engine().activeSceneIndex(), 1);
  EXPECT_NE(ql::ui::findText("AdsStartText"), nullptr);
  ASSERT_TRUE(ql::ui::click("AdsStart_close"));
  engine().runFrame();
  EXPECT_EQ(ql::ui::findText("AdsStartText"), nullptr);
}

TEST_F(AdsStartTest, AdButtonsAskTheMediationAndSaySo) {
  // Each interstitial placement walks an order of its own, so the network asked tells which ran.
  order(0, "admob");
  // Indices 0, 1 and 2 stand for the selection, gameplay-end and exit placements, as the expected
  // lines in the table show.
  order(1, "fb");
  order(2, "unityad");
  struct Case {
    const char* button;
    const char* shown;
    const char* event;  // the manager's first analytics event, or nullptr
    const char* line;   // a line of the placement's walk, or nullptr
  };
  const Case cases[] = {
      {"AdsStart_showbanner", "Banner: asked the mediation", "First Banner", nullptr},
      {"AdsStart_hidebanner", "Hide banners: asked the mediation", nullptr, nullptr},
      {"AdsStart_show_interestial", "Selection interstitial: asked the mediation", "ADShow Not AT ALL",
       "Admob Func Called . . . . ."},
      {"AdsStart_get_gpend", "Gameplay-end interstitial: asked the mediation", "ADShow Not AT ALL",
       "facebook Func Called . . . . ."},
      {"AdsStart_get_exit", "Exit interstitial: asked the mediation", "ADShow Not AT ALL",
       "unity Func Called . . . . ."},
      {"AdsStart_get_rewardvideo", "Rewarded video: asked the mediation", "First RewardVideo Call", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    clearRecords();
    ASSERT_TRUE(ql::ui::click(c.button));
    EXPECT_EQ(text(), c.shown);
    // A null event means that nothing is checked for this button, not that it must stay silent.
    if (c.event) {
      ASSERT_FALSE(events().empty());
      EXPECT_EQ(events().front(), c.event);
    }
    if (c.line) {
      EXPECT_TRUE(logs().contains(c.line));
    }
    EXPECT_FALSE(logs().contains("Ads Not Initialized"));
    // Gives work started by this button time to finish, so that it doesn't leak into the records
    // of the next one.
    engine().runFor(1.0);
  }
}

// The screen checks for the ad layer before calling it, and answers with its own text. Without
// that check the call would leave the "Ads Not Initialized" line in the log.
TEST_F(AdsStartTest, AdButtonsBeforeTheAdLayerSayItIsNotRunning) {
  engine().destroyImmediate(*manager);
  for (const char* b : {"AdsStart_showbanner", "AdsStart_get_exit", "AdsStart_get_rewardvideo"}) {
    ASSERT_TRUE(ql::ui::click(b)) << b;
    EXPECT_NE(text().find(": the ad layer is not running yet"), std::string::npos) << b;
  }
  EXPECT_FALSE(logs().contains("Ads Not Initialized"));
  EXPECT_TRUE(events().empty());
}

// The game reaches the screen with --adsstart at once and with F8 in any run.
class AdsStartInTheApp : public ql::test::AppTest {
 protected:
  AdsStartInTheApp() : AppTest("adsstart") {}
  bool screenOpen() { return app->engine().findObjectOfType<AdsStart>() != nullptr; }
};

TEST_F(AdsStartInTheApp, FlagOpensTheScreenAtStart) {
  quillon::AppOptions o = quillon::parseArgs({"--headless", "--adsstart"});
  EXPECT_TRUE(o.adsStart);
  // Offline, the menu's ad placement object stands aside (online it would reach for the ad
  // layer this run has not started), so any error line could only come from the screen.
  o.sets.push_back("reachability=offline");
  launch(o);
  app->engine().runFrame();
  EXPECT_TRUE(screenOpen());
  EXPECT_EQ(ql::ui::findText("AdsStartText")->text, "Quillon") << "the product name line";
  EXPECT_TRUE(logs->texts(ql::LogLevel::Error).empty()) << "opening before the ad layer is no error";
}

// The script presses F8 at 0.5 s, but the run stops at 0.4 s, so the screen must still be closed.
// Another 0.3 s takes the same app to 0.7 s, past the key press.
TEST_F(AdsStartInTheApp, F8OpensTheScreenAndWithoutItNothingDoes) {
  quillon::AppOptions o;
  o.seconds = 0.4;
  o.script = writeScript("keys.script", "0.5 press F8\n");
  launch(o);
  app->run();
  EXPECT_FALSE(screenOpen()) << "not before the key";
  app->engine().runFor(0.3);
  EXPECT_TRUE(screenOpen());
}

}  // namespace
}  // namespace mediation_test
