// Tests of the native ad panel against the sandbox networks: the three-stage waterfall and its
// fallbacks (AdMob's big banner, the house GIF child), a filled ad's labels and click regions,
// panels that may not start, and the button lock of screen panels.
#include <gtest/gtest.h>

#include "ads/ad_calling_helper.h"
#include "ads/mediation_fixture.h"
#include "content/native_panel.h"
#include "houseads/full_inster_image_controller.h"
#include "houseads/native_ad_test.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "sdk/ad_network.h"
#include "startup/ad_ids.h"
#include "startup/quillon_ads.h"

using namespace quillon;

namespace {

using Type = NativeAdTest::NativeAdtype;
using Place = NativeAdTest::Adplacementtype;

class NativePanelTest : public mediation_test::MediationTest {
 protected:
  std::vector<std::pair<std::string, std::string>> sandbox() override {
    auto s = mediation_test::allFormats(0.0, 0.5);
    s.emplace_back("ads.facebook.native.fill_rate", std::to_string(nativeFill));
    s.emplace_back("ads.facebook.native.latency", "0.5");
    return s;
  }
  void SetUp() override {
    MediationTest::SetUp();
    ql::setUrlOpener([](const std::string&) {});  // recorded only, no browser
    AdIDs::FBNativeExitID_Custom = "exit_custom";
    AdIDs::FBNativeExitID = "exit";
    AdIDs::FBNativeExitID_All = "exit_all";
    AdIDs::FBNativePauseID_Custom = "pause_custom";
    AdIDs::FBNativePauseID = "pause";
    AdIDs::FBNativePauseID_All = "pause_all";
    AdIDs::FBNativeID_Custom = "splash_custom";
    AdIDs::FBNativeID = "splash";
    AdIDs::FBNativeID_All = "splash_all";
    AdIDs::FBNativeFullScreenID = "fullscreen";
    AdIDs::AdmobPanalBigBannerID = "ca-app-pub-0/big-panel";
    AdIDs::AdmobBigBannerID = "ca-app-pub-0/big-splash";
    QuillonAds::FBExitFill = QuillonAds::FBPauseFill = QuillonAds::FBSplashFill = true;
    QuillonAds::FBClickFillAdjustPanal = "-1";
    QuillonAds::FBClickFillAdjustSplash = "-1";
    for (int mp : {AdPlacement::kNativePanel, AdPlacement::kNativeSplash}) order(mp, "fb,admob");
    NativeAdTest::native_Start = true;
    canvas = &ql::ui::createCanvas(*engine().activeScene(), "Canvas");
  }
  void TearDown() override { ql::setUrlOpener(nullptr); }
  NativeAdTest& panel(Type type, Place place, const char* tag = "Panal") {
    ql::GameObject& p =
        quillon::buildNativePanel(*canvas, {"Native", tag, type, place, {0.5f, 0.5f}, {0, 0}, {600, 320}});
    return *p.getComponent<NativeAdTest>();
  }
  std::vector<std::string> loads() {
    std::vector<std::string> ids;
    const std::string prefix = "FBID +++++++++++++++++++  nativeID ";
    for (const auto& t : logs().texts(ql::LogLevel::Info))
      if (t.rfind(prefix, 0) == 0) ids.push_back(t.substr(prefix.size()));
    return ids;
  }
  std::vector<std::string> bigBanners() {
    std::vector<std::string> ids;
    for (const auto& r : ql::ads::requests())
      if (r.network == ql::ads::Network::AdMob && r.unitId.find("/big-") != std::string::npos) ids.push_back(r.unitId);
    return ids;
  }
  // The panel activated its GIF child (which, with no GIF configured here, hides itself again).
  bool gifShown(NativeAdTest&) { return logs().contains("**** showGif ***"); }

  double nativeFill = 0.0;
  ql::GameObject* canvas = nullptr;
};

struct WaterfallCase {
  const char* name;
  Type type;
  Place place;
  bool admobBigBanner;
  std::vector<std::string> loads;  // identifiers tried, in order
  std::vector<std::string> bigBanner;
};

TEST_F(NativePanelTest, WaterfallThreeStagesThenTheBigBannerThenTheGif) {
  const WaterfallCase cases[] = {
      {"exit, no big banner", Type::Exit, Place::Exit, false, {"exit_custom", "exit", "exit_all"}, {}},
      {"exit, big banner",
       Type::Exit,
       Place::Exit,
       true,
       {"exit_custom", "exit", "exit_all"},
       {"ca-app-pub-0/big-panel"}},
      {"full screen loads once", Type::FullScreen, Place::FullScreen, false, {"fullscreen"}, {}},
      {"simple starts at the third stage", Type::Simple, Place::SplashLeft, false, {"splash_all"}, {}},
  };
  for (const WaterfallCase& c : cases) {
    SCOPED_TRACE(c.name);
    QuillonAds::AdmobBigBanner = QuillonAds::AdmobBigBannerPanel = c.admobBigBanner;
    clearRecords();
    const std::size_t bigBefore = bigBanners().size();
    NativeAdTest& p = panel(c.type, c.place, c.type == Type::Simple ? "Splash" : "Panal");
    engine().runFor(1.9);
    EXPECT_TRUE(loads().empty()) << "the readiness wait is 2 s";
    ASSERT_TRUE(runUntil([&] { return gifShown(p); }, 8));
    EXPECT_EQ(loads(), c.loads);
    EXPECT_TRUE(p.fbFail);
    EXPECT_EQ(p.admobFail, c.admobBigBanner) << "the big banner failed too";
    const std::vector<std::string> big = bigBanners();
    EXPECT_EQ(std::vector<std::string>(big.begin() + static_cast<long>(bigBefore), big.end()), c.bigBanner);
    EXPECT_EQ(logs().count("Native ad failed to load with error: No fill"), static_cast<int>(c.loads.size()));
    engine().destroy(p.gameObject());
    engine().runFrame();
  }
}

TEST_F(NativePanelTest, PanelsThatMayNotLoad) {
  // native_Start clear: the panel only publishes itself.
  NativeAdTest::native_Start = false;
  NativeAdTest& idle = panel(Type::Exit, Place::Exit);
  EXPECT_EQ(NativeAdTest::native_ins.get(), &idle);
  EXPECT_FALSE(NativeAdTest::IsPanelShowing);
  engine().runFor(4);
  EXPECT_TRUE(loads().empty());
  engine().destroy(idle.gameObject());
  engine().runFrame();  // its disable step clears the shared IsPanelShowing before the next panel

  // A placement switched off fails at once with "GAMEOBjEctFAlse", without a request.
  NativeAdTest::native_Start = true;
  QuillonAds::FBPauseFill = false;
  QuillonAds::AdmobBigBanner = false;
  NativeAdTest& off = panel(Type::Pause, Place::Pause);
  ASSERT_TRUE(runUntil([&] { return gifShown(off); }, 4));
  EXPECT_TRUE(loads().empty());
  EXPECT_EQ(requestCount(ql::ads::Network::AudienceNetwork, ql::ads::Format::Native), 0);

  // AdMob first with the big banner on and a kind it has no banner for: nothing at all.
  order(AdPlacement::kNativePanel, "admob,fb");
  QuillonAds::AdmobBigBanner = true;
  clearRecords();
  NativeAdTest& panelKind = panel(Type::Panel, Place::Exit);
  engine().runFor(4);
  EXPECT_TRUE(loads().empty());
  EXPECT_EQ(requestCount(ql::ads::Network::AdMob, ql::ads::Format::Banner), 0) << "no big banner";
  EXPECT_FALSE(gifShown(panelKind));
  EXPECT_TRUE(NativeAdTest::IsPanelShowing);
}

TEST_F(NativePanelTest, AFilledAdFillsTheLabelsShowsAndLocksTheScreenButtonsForAWhile) {
  nativeFill = 1.0;
  ql::ads::configure([&] {
    ql::Settings s;
    for (const auto& [k, v] : sandbox()) s.set(k, v);
    return s;
  }());
  QuillonAds::FBBtnInteractableFill = true;
  QuillonAds::FBDelayPanelFill = false;
  QuillonAds::FBClickFillAdjustPanal = "100";
  ql::GameObject& other = ql::ui::createButton(*canvas, "Other", "Other", {0.5f, 0.5f}, {0, -300}, {100, 40});
  NativeAdTest& p = panel(Type::Pause, Place::Pause);
  ASSERT_TRUE(runUntil([&] { return logs().contains("---Images loaded."); }, 4));
  const double loadedAt = engine().time().realtimeSinceStartup;
  EXPECT_TRUE(QuillonAds::FBClickFill) << "a click-fill of 100 always registers the button";
  EXPECT_TRUE(AdCallingHelper::PanelActivate);
  EXPECT_FALSE(other.getComponent<ql::Button>()->interactable) << "locked while the panel loads";
  EXPECT_EQ(ql::ui::findText("AdvertiserName")->text, "Quillon Sandbox");
  EXPECT_EQ(ql::ui::findText("SocialContext")->text, "Placement pause_custom");
  EXPECT_EQ(p.callToActionButton->gameObject().getComponentInChildren<ql::Text>()->text, "Install Now");
  EXPECT_TRUE(p.mediaView->getComponent<ql::RawImage>()->texture);
  EXPECT_TRUE(NativeAdTest::NativeLoaded);
  EXPECT_TRUE(mm().is_nativebanercheck) << "the shown step hides the banner";
  EXPECT_GT(p.getComponent<ql::UiImage>()->color.a, 0.5f);
  EXPECT_EQ(p.nativeAd->interactionRegions(), 3u);
  ASSERT_TRUE(ql::ui::clickObject(p.callToActionButton->gameObject()));
  EXPECT_NE(ql::openedUrls().back().find("placement=pause_custom"), std::string::npos);

  // Given back 2 s after the shown step (no delay placement).
  ASSERT_TRUE(runUntil([&] { return other.getComponent<ql::Button>()->interactable; }, 4));
  EXPECT_NEAR(engine().time().realtimeSinceStartup - loadedAt, 2.0, 0.1);

  // Disabling releases the ad and clears the shared flags.
  p.gameObject().setActive(false);
  EXPECT_FALSE(NativeAdTest::IsPanelShowing);
  EXPECT_FALSE(NativeAdTest::NativeLoaded);
  EXPECT_FALSE(mm().is_nativebanercheck);
  EXPECT_FALSE(p.nativeAd);
}

// The click-fill draw: r from 0 to 10 inclusive, and the call-to-action button is registered
// when r x 10 is at most the place's percentage (30: 4 draws in 11, 5: only r = 0, 99: all but
// r = 10); a percentage of 0 or below leaves the flag as the previous panel left it. Each draw is
// checked against the same seeded sequence drawn again, and the shares over 1100 draws.
TEST_F(NativePanelTest, ClickFillRegistersTheButtonInItsShareOfDraws) {
  QuillonAds::FBpanelFill = false;  // a Panel with its switch off: the draw, then the house GIF
  QuillonAds::FBBtnInteractableFill = false;
  struct Case {
    const char* percentage;
    int drawsOf11;  // r values that register the button; -1: the flag is left alone
  };
  const Case cases[] = {{"30", 4}, {"50", 6}, {"5", 1}, {"99", 10}, {"100", 11}, {"0", -1}, {"-1", -1}};
  NativeAdTest& p = panel(Type::Panel, Place::Exit);
  constexpr int kDraws = 1100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percentage);
    QuillonAds::FBClickFillAdjustPanal = c.percentage;
    const int percentage = std::stoi(c.percentage);
    ql::random().seed(77);
    ql::Random replay;
    replay.seed(77);
    int registered = 0, wrong = 0;
    for (int i = 0; i < kDraws; ++i) {
      const bool before = i % 2 == 0;
      QuillonAds::FBClickFill = before;
      p.showfbNative();
      const int r = replay.range(0, 11);
      const bool expected = percentage > 0 ? r * 10 <= percentage : before;
      wrong += QuillonAds::FBClickFill != expected;
      registered += QuillonAds::FBClickFill;
    }
    EXPECT_EQ(p.temp_clickrate, percentage);
    EXPECT_EQ(wrong, 0);
    if (c.drawsOf11 < 0) {
      EXPECT_EQ(registered, kDraws / 2) << "left as it was before each draw";
    } else {
      EXPECT_NEAR(static_cast<double>(registered) / kDraws, c.drawsOf11 / 11.0, 0.045);
    }
  }
  EXPECT_FALSE(logs().contains("Ads Not Initialized"));
}

// A loaded ad without click fill: the media and the icon are its regions, the icon standing in
// for the call to action; the button itself opens nothing.
TEST_F(NativePanelTest, WithoutClickFillTheIconTakesTheCallToActionsPlace) {
  nativeFill = 1.0;
  ql::ads::configure([&] {
    ql::Settings s;
    for (const auto& [k, v] : sandbox()) s.set(k, v);
    return s;
  }());
  QuillonAds::FBClickFill = false;
  QuillonAds::FBClickFillAdjustPanal = "0";  // leaves the flag alone
  NativeAdTest& p = panel(Type::Pause, Place::Pause);
  ASSERT_TRUE(runUntil([&] { return logs().contains("---Images loaded."); }, 4));
  EXPECT_TRUE(logs().contains("---    ELSE RegisterGameObjectsForInteraction."));
  EXPECT_EQ(p.nativeAd->interactionRegions(), 2u);
  EXPECT_FALSE(p.nativeAd->click(p.callToActionButton->gameObject()));
  EXPECT_TRUE(p.nativeAd->click(*p.iconImage));
}

// The shown step after a load: at once, or on a delay placement after twelve real-time waits of
// 0.3 s (3.6 s) whatever the load did meanwhile.
TEST_F(NativePanelTest, TheShownStepWaitsTwelveStepsOnADelayPlacement) {
  nativeFill = 1.0;
  ql::ads::configure([&] {
    ql::Settings s;
    for (const auto& [k, v] : sandbox()) s.set(k, v);
    return s;
  }());
  struct Case {
    const char* name;
    bool delay;
    double wait;
    int steps;
  };
  for (const Case& c : {Case{"no delay", false, 0.0, 0}, Case{"delay panel", true, 3.6, 12}}) {
    SCOPED_TRACE(c.name);
    QuillonAds::FBDelayPanelFill = c.delay;
    mm().is_nativebanercheck = false;
    NativeAdTest& p = panel(Type::Pause, Place::Pause);
    ASSERT_TRUE(runUntil([&] { return p.nativeAdLoaded; }, 4));
    const double loadedAt = engine().time().realtimeSinceStartup;
    ASSERT_TRUE(runUntil([&] { return mm().is_nativebanercheck; }, 5));
    // Each wait ends on the first frame at or after it: up to a frame (1/60 s) late per step.
    const double waited = engine().time().realtimeSinceStartup - loadedAt;
    EXPECT_GE(waited, c.wait - 1e-6);
    EXPECT_LE(waited, c.wait + c.steps / 60.0 + 0.02);
    EXPECT_EQ(p.count_coverdelaytime, c.steps);
    engine().destroy(p.gameObject());
    engine().runFrame();
  }
}

}  // namespace

namespace {

// The ad-choices animation: CallManageRoutine(sec) ends it sec real-time seconds later.
// A panel ready while the house full-screen picture is up waits (nativeShowing); the picture's
// close starts its load, and the waterfall's stages keep the deferral armed: only the panel's
// disable releases it.
TEST_F(NativePanelTest, DeferredWhileTheHousePictureShowsThenResumed) {
  FullInster_ImageController::HomeadIsShowing = true;
  NativeAdTest& p = panel(Type::Exit, Place::Exit);
  engine().runFor(2.2);
  EXPECT_TRUE(NativeAdTest::nativeShowing);
  EXPECT_TRUE(loads().empty());
  FullInster_ImageController::HomeadIsShowing = false;
  AdCallingHelper::PanelActivate = true;
  p.showfbNative();  // what the picture's close handler does
  ASSERT_TRUE(runUntil([&] { return loads().size() == 3; }, 5));
  EXPECT_EQ(loads(), (std::vector<std::string>{"exit_custom", "exit", "exit_all"}));
  EXPECT_TRUE(NativeAdTest::nativeShowing) << "replacing a request does not clear it";
  p.gameObject().setActive(false);
  EXPECT_FALSE(NativeAdTest::nativeShowing);
  AdCallingHelper::PanelActivate = false;
}

TEST_F(NativePanelTest, TheAdChoicesAnimationEndsAfterTheGivenRealTime) {
  ql::AnimationSystem animation(engine());
  NativeAdTest& p = panel(Type::Exit, Place::Exit);
  ql::Animator& animator = p.gameObject().addComponent<ql::Animator>();
  animator.setController(std::make_shared<ql::AnimatorController>(ql::parseAnimatorController(R"({
    "parameters": [{"name": "end", "type": "trigger"}],
    "layers": [{"name": "Base", "states": [
      {"name": "Pulse", "transitions": [{"to": "Still", "conditions": [{"parameter": "end"}], "duration": 0}]},
      {"name": "Still"}]}]})",
                                                                                              "adchoices")));
  p.animadchoice = ql::Ref<ql::Animator>(&animator);
  p.checkanim = false;
  p.CallManageRoutine(1.5f);
  engine().runFor(1.4);
  EXPECT_FALSE(p.checkanim);
  EXPECT_EQ(animator.currentStateInfo(0).name, "Pulse");
  ASSERT_TRUE(runUntil([&] { return p.checkanim; }, 0.2));
  EXPECT_TRUE(runUntil([&] { return animator.currentStateInfo(0).name == "Still"; }, 0.1));
}

}  // namespace
