// The start-up scene in the whole app, headless: the local, account and global documents (bundled
// and from a loopback server), failed and pending fetches, offline runs, the scene timer, the
// start-up ad, the loading words and disclaimer (also in a real window), and the icon prefetch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "build_config.h"
#include "common/game_keys.h"
#include "content/startup_scene.h"
#include "fixtures/startup/startup_harness.h"
#include "houseads/full_inster_image_controller.h"
#include "houseads/native_ad_test.h"
#include "platform/android.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "platform/web_server.h"
#include "startup/quillon_ads.h"

using namespace quillon;

namespace {

using startup_test::StartupRun;
using startup_test::withAttribute;
using startup_test::withoutAttribute;

// Scene 1 opens at the end of frame 0; its timer passes 25 s on the first frame after 25 s of
// its own time, and the main menu follows one second later.
constexpr double kTimerAt = 25.0;
constexpr double kMenuAt = 26.0;
constexpr double kSlack = 0.1;
constexpr const char* kMenuLoaded = "scene 4 loaded";

// A loopback server over the run's served folder.
struct Served {
  explicit Served(StartupRun& run) : server(run.served.string()) {
    std::string error;
    started = server.start(0, &error);
    EXPECT_TRUE(started) << error;
  }
  std::string base() const { return server.url(""); }
  ql::StaticFileServer server;
  bool started = false;
};

// The shipped documents, moved from the bundled folder to the server.
void serveShippedDocuments(StartupRun& run, Served& served) {
  run.prepareServed(StartupRun::accountFor(served.base()), StartupRun::globalFor(served.base()));
  run.prepareStreaming(StartupRun::localFor(served.base()));
  run.sets.push_back("connectivity_probe_url=" + served.server.url("/probe.txt"));
}

void expectWholeConfiguration(StartupRun& run) {
  for (const char* line : {"localadscomplete", "Acount type complete", "Globalxml type complete", "G"})
    EXPECT_TRUE(run.logged(line)) << line;
  EXPECT_FALSE(run.logged("L"));
  EXPECT_EQ(QuillonAds::isadIDS_loadcounter, 2);
  EXPECT_EQ(Quillonlocal::xmltype, XML::Global);
}

void expectMenuAfterTimer(StartupRun& run) {
  EXPECT_NEAR(run.at("nextscene"), kTimerAt, kSlack);
  EXPECT_NEAR(run.at(kMenuLoaded), kMenuAt, kSlack);
  EXPECT_EQ(run.engine().activeSceneIndex(), quillon::kMainMenuScene);
}

// =============================================================================================
// The documents

TEST(StartupFlow, DefaultRunReadsBundledDocumentsAndLeavesAfterTheTimer) {
  StartupRun run;
  run.start();
  run.runTo(kMenuAt + 1);

  expectWholeConfiguration(run);
  EXPECT_LT(run.at("localadscomplete"), run.at("Acount type complete"));
  EXPECT_LT(run.at("Acount type complete"), run.at("Globalxml type complete"));
  EXPECT_LT(run.at("G"), 1.0) << "the bundled documents are read in the first frames";
  expectMenuAfterTimer(run);
  // The ad layer started at "G", once, and its object survived the move to the menu.
  EXPECT_EQ(run.adLayerStarts(), 1);
  EXPECT_NEAR(run.adLayerStartTime(), run.at("G"), 0.05);
  EXPECT_EQ(run.adManagerObjects(), 1);
  // The values of the global document are in force.
  EXPECT_EQ(AdIDs::UnityAdID.value_or(""), "0000018");
  EXPECT_TRUE(QuillonAds::isBackFilledEnabled);
  EXPECT_EQ(QuillonAds::arlist.size(), 10u);
}

TEST(StartupFlow, DocumentsFromALoopbackServerGiveTheSameOutcome) {
  StartupRun run;
  Served served(run);
  ASSERT_TRUE(served.started);
  serveShippedDocuments(run, served);
  run.start();
  run.runTo(kMenuAt + 1);

  expectWholeConfiguration(run);
  expectMenuAfterTimer(run);
  EXPECT_EQ(run.adLayerStarts(), 1);
  EXPECT_EQ(run.adManagerObjects(), 1);
  EXPECT_EQ(served.server.requestCount("/account.xml"), 1);
  EXPECT_EQ(served.server.requestCount("/global.xml"), 1);
}

// The same through the quillon-server program, which prints each request it answers; with the
// account document missing it answers 404, "L" follows and the menu 3 s later.
TEST(StartupFlow, DocumentsFromTheServerProgram) {
  for (const bool accountMissing : {false, true}) {
    SCOPED_TRACE(accountMissing ? "account document missing" : "both documents");
    StartupRun run;
    startup_test::ServerProgram server(run.served);
    ASSERT_TRUE(server.started()) << server.announced();
    run.prepareServed(StartupRun::accountFor(server.base()), StartupRun::globalFor(server.base()));
    if (accountMissing) std::filesystem::remove(run.served / "account.xml");
    run.prepareStreaming(StartupRun::localFor(server.base()));
    run.sets.push_back("connectivity_probe_url=" + server.base() + "/probe.txt");
    run.start();
    run.runTo(kMenuAt + 1);

    std::vector<std::string> expected = {"GET /probe.txt 200"};
    if (accountMissing) {
      ASSERT_TRUE(run.logged("L"));
      EXPECT_FALSE(run.logged("Acount type complete"));
      EXPECT_NEAR(run.at(kMenuLoaded) - run.at("L"), 3.0, 0.05);
      // The reason is told once, with the address, though the SDK's debug log is off.
      EXPECT_EQ(run.log->texts(ql::LogLevel::Warning),
                std::vector<std::string>{"Fetch failed: " + server.base() + "/account.xml: HTTP/1.1 404 Not Found"});
      expected.push_back("GET /account.xml 404");
    } else {
      expectWholeConfiguration(run);
      expectMenuAfterTimer(run);
      expected.push_back("GET /account.xml 200");
      expected.push_back("GET /global.xml 200");
    }
    EXPECT_EQ(run.adLayerStarts(), 1);
    // The program prints on its own thread: give its lines a moment to arrive.
    const auto printed = [&] {
      const std::vector<std::string> lines = server.requestLines();
      return std::all_of(expected.begin(), expected.end(),
                         [&](const std::string& e) { return std::find(lines.begin(), lines.end(), e) != lines.end(); });
    };
    for (int i = 0; i < 200 && !printed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(printed()) << ::testing::PrintToString(server.requestLines());
    if (accountMissing) {
      for (const std::string& line : server.requestLines())
        EXPECT_EQ(line.find("/global.xml"), std::string::npos) << line;
    }
  }
}

// A fetch that fails: which document, how it fails, the message the controller receives and
// when the main menu follows ("L" after a failed account fetch moves on 3 s later; after a
// failed global fetch the timer leads on).
struct FailedFetch {
  const char* name;
  const char* path;
  int status;  // 0: no such file (404 from the folder)
  const char* body;
  const char* failure;  // substring of the message NetworkCallFailure got
  bool accountStage;
};

void PrintTo(const FailedFetch& c, std::ostream* os) { *os << c.name; }

class StartupFailedFetch : public ::testing::TestWithParam<FailedFetch> {};

TEST_P(StartupFailedFetch, PrintsLAndStartsTheAdLayer) {
  const FailedFetch& c = GetParam();
  StartupRun run;
  Served served(run);
  ASSERT_TRUE(served.started);
  serveShippedDocuments(run, served);
  if (c.status == 0) {
    std::filesystem::remove(run.served / (c.path + 1));
  } else {
    served.server.setResponse(c.path, c.status, c.body, "text/html; charset=utf-8");
  }
  run.start();
  ASSERT_TRUE(run.runUntilLogged("L", 20));
  const double l = run.at("L");
  ASSERT_NE(Quillonlocal::Quillonlocal_ins.get(), nullptr);
  EXPECT_NE(Quillonlocal::Quillonlocal_ins->lastFetchFailure().find(c.failure), std::string::npos)
      << Quillonlocal::Quillonlocal_ins->lastFetchFailure();
  run.runTo(kMenuAt + 1);

  EXPECT_FALSE(run.logged("G"));
  EXPECT_EQ(QuillonAds::isadIDS_loadcounter, 1);
  EXPECT_EQ(run.adLayerStarts(), 1);
  EXPECT_NEAR(run.adLayerStartTime(), l, 0.05);
  if (c.accountStage) {
    EXPECT_FALSE(run.logged("Acount type complete"));
    EXPECT_NEAR(run.at(kMenuLoaded) - l, 3.0, 0.05);
    EXPECT_FALSE(run.logged("nextscene")) << "the timer ends with the scene";
  } else {
    EXPECT_TRUE(run.logged("Acount type complete"));
    expectMenuAfterTimer(run);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailedFetch,
    ::testing::Values(FailedFetch{"AccountMissing", "/account.xml", 0, "", "404", true},
                      FailedFetch{"AccountServerError", "/account.xml", 500, "oops", "500", true},
                      FailedFetch{"AccountSiteInfoPage", "/account.xml", 200,
                                  "<html><body><div class=\"site-info\">This domain is parked</div></body></html>",
                                  "No Ad File Found", true},
                      FailedFetch{"GlobalMissing", "/global.xml", 0, "", "404", false},
                      FailedFetch{"GlobalSiteInfoPage", "/global.xml", 200, "<p id=\"site-info\"></p>",
                                  "No Ad File Found", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupFlow, OfflineHaltsTheFetchPrintsLAndGoesToTheMenuThreeSecondsLater) {
  StartupRun run;
  Served served(run);
  ASSERT_TRUE(served.started);
  serveShippedDocuments(run, served);
  run.sets.push_back("reachability=offline");
  run.start();
  run.runTo(kMenuAt + 1);

  EXPECT_TRUE(run.logged("localadscomplete"));
  EXPECT_TRUE(run.logged("NET (((((((((((((((((((((((((    = False"));
  EXPECT_TRUE(run.logged("ZEB SDK::Internet not Available. Dont Expect any ads."));
  ASSERT_TRUE(run.logged("L"));
  // The account step starts on the first frame after the local document, halts at once, and
  // "L" comes on the next frame.
  EXPECT_LT(run.at("L") - run.at("localadscomplete"), 0.1);
  EXPECT_NEAR(run.at(kMenuLoaded) - run.at("L"), 3.0, 0.05);
  // No probe and no document request went out.
  EXPECT_TRUE(served.server.requestLog().empty());
  // The ad layer started without a start-up ad.
  EXPECT_EQ(run.adLayerStarts(), 1);
  for (const char* line :
       {"startApp in else =============================", " native true",
        "FULL HOME ADD =============================", "ShowStartApp FuctionCalled*****************"})
    EXPECT_FALSE(run.logged(line)) << line;
}

// The start-up ad when the internet check answered before the global document: the splash
// chain, or with "DisableStartApp" the medium native panel.
TEST(StartupFlow, ConnectedRunShowsTheStartUpAd) {
  for (const bool disableStartApp : {false, true}) {
    SCOPED_TRACE(disableStartApp ? "DisableStartApp" : "splash");
    StartupRun run;
    Served served(run);
    ASSERT_TRUE(served.started);
    run.prepareServed(
        StartupRun::accountFor(served.base()),
        withAttribute(StartupRun::globalFor(served.base()), "DisableStartApp", disableStartApp ? "true" : "false"));
    run.prepareStreaming(StartupRun::localFor(served.base()));
    run.sets.push_back("connectivity_probe_url=" + served.server.url("/probe.txt"));
    // The global answer comes late enough for the probe to be in first.
    served.server.setDelay("/global.xml", 250);
    run.start();
    ASSERT_TRUE(run.runUntilLogged("G", 20));
    run.runTo(run.now() + 3);

    ASSERT_TRUE(run.logged("NET (((((((((((((((((((((((((    = True"));
    EXPECT_LT(run.at("NET (((((((((((((((((((((((((    = True"), run.at("G"));
    EXPECT_TRUE(run.logged("startApp in else ============================="));
    ql::GameObject* cover = run.engine().findIncludingInactive(quillon::kHomeAdCoverObject);
    ASSERT_NE(cover, nullptr);
    EXPECT_FALSE(cover->activeSelf());
    ql::GameObject* native = run.engine().findIncludingInactive("fbnativemedium");
    ASSERT_NE(native, nullptr);
    if (disableStartApp) {
      EXPECT_TRUE(run.logged("fbnative ============================="));
      EXPECT_TRUE(run.logged("loading Native called . . . . . . . . ."));
      EXPECT_FALSE(run.logged("ShowStartApp FuctionCalled*****************"));
      EXPECT_TRUE(NativeAdTest::native_Start);
      EXPECT_TRUE(Quillonlocal::fbNativeCalled);
      EXPECT_TRUE(native->activeSelf());
    } else {
      EXPECT_TRUE(run.logged("startApp ============================="));
      EXPECT_TRUE(run.logged("ShowStartApp FuctionCalled*****************"));
      EXPECT_TRUE(run.logged("ShowStartApp*****************"));
      EXPECT_TRUE(run.logged("FalseQuillonAds.AD_FullScreenHomeFlag=========================="));
      EXPECT_TRUE(run.logged("TrueQuillonlocal.admanagercreated=========================="));
      EXPECT_TRUE(Quillonlocal::StartAppCalled);
      EXPECT_EQ(ql::prefs().getString("StartAppID"), "quillon-global-startapp");
      // No full-screen image is listed, so FullAd, 1 s after the splash, falls through to the
      // medium native panel.
      ASSERT_TRUE(run.logged("loading Native called . . . . . . . . ."));
      EXPECT_NEAR(
          run.at("loading Native called . . . . . . . . .") - run.at("ShowStartApp FuctionCalled*****************"),
          1.0, kSlack);
      EXPECT_FALSE(run.logged("HomeAd Called"));
      EXPECT_FALSE(run.logged("Ads Not Initialized"));
      EXPECT_TRUE(native->activeSelf());
    }
  }
}

// The loading bar only grows: slowly at the first speed (short of full when the timer fires),
// then to full at the timer's speed.
TEST(StartupFlow, LoadingBarNeverRunsBackwards) {
  StartupRun run;
  run.start();
  run.runTo(0.5);
  ql::GameObject* bar = run.engine().findIncludingInactive(quillon::kLoadingBarObject);
  ASSERT_NE(bar, nullptr);
  ql::UiImage* fill = bar->transform().find("Fill")->gameObject().getComponent<ql::UiImage>();
  float last = fill->fillAmount, atTimer = 0;
  bool backwards = false;
  run.runUntil(
      [&] {
        if (run.engine().activeSceneIndex() != quillon::kStartupScene) return true;
        backwards |= fill->fillAmount < last;
        last = fill->fillAmount;
        if (run.now() < kTimerAt) atTimer = last;
        return false;
      },
      kMenuAt + 0.5);
  EXPECT_FALSE(backwards);
  EXPECT_GT(atTimer, 0.8f);
  EXPECT_LT(atTimer, 0.97f);
  EXPECT_GT(last, 0.99f);
}

// The loading animation's event brings up the small native strip (Splashloading on the right
// splash slot): with the shipped "FBLoadingFill" it loads no network ad, shows the house GIF and
// holds the scene 5 s longer; with the switch off the scene keeps its plain timer.
TEST(StartupFlow, SmallNativeStripAtTheLoadingAnimationsEvent) {
  for (const bool loadingFill : {true, false}) {
    SCOPED_TRACE(loadingFill ? "FBLoadingFill" : "no FBLoadingFill");
    StartupRun run;
    Served served(run);
    ASSERT_TRUE(served.started);
    // Connected, with the medium panel as the start-up ad: the native panels are started.
    std::string global =
        withAttribute(StartupRun::globalFor(served.base()), "FBLoadingFill", loadingFill ? "true" : "false");
    global = withAttribute(global, "DisableStartApp", "true");
    run.prepareServed(StartupRun::accountFor(served.base()), global);
    run.prepareStreaming(StartupRun::localFor(served.base()));
    run.sets.push_back("connectivity_probe_url=" + served.server.url("/probe.txt"));
    served.server.setDelay("/global.xml", 250);
    run.sets.push_back("startup.second_splash_at=4");
    run.start();
    run.runTo(3.9);
    ASSERT_TRUE(run.logged("loading Native called . . . . . . . . ."));
    ql::GameObject* strip = run.engine().findIncludingInactive("fbnativesmall");
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->activeSelf());
    run.runTo(4.2);
    EXPECT_TRUE(strip->activeSelf());
    // The panel's readiness wait (2 s), then its load step.
    run.runTo(6.3);
    ql::GameObject* stripGif =
        strip->transform().find("GifSplash") ? &strip->transform().find("GifSplash")->gameObject() : nullptr;
    ASSERT_NE(stripGif, nullptr);
    EXPECT_EQ(stripGif->activeSelf(), loadingFill);
    const double extra = loadingFill ? 5.0 : 0.0;
    run.runTo(kMenuAt + extra + 1);
    EXPECT_NEAR(run.at("nextscene"), kTimerAt + extra, kSlack);
    EXPECT_NEAR(run.at(kMenuLoaded), kMenuAt + extra, kSlack);
  }
}

// A second start with the first full-screen picture already in the cache: the saver knows it
// from its activation, so the ad layer's start takes the home-picture branch at once.
TEST(StartupFlow, CachedSecondStartShowsTheHomePictureAtOnce) {
  StartupRun run;
  Served served(run);
  ASSERT_TRUE(served.started);
  std::string global = withAttribute(StartupRun::globalFor(served.base()), "AD_FullScreenHome", "true");
  // The picture is not served: only the cache can give it.
  global = withAttribute(global, "FullInsterUR_A", served.server.url("/promo/com.test.home.png"));
  global = withoutAttribute(withoutAttribute(global, "FullInsterUR_B"), "FullInsterUR_C");
  run.prepareServed(StartupRun::accountFor(served.base()), global);
  run.prepareStreaming(StartupRun::localFor(served.base()));
  run.sets.push_back("connectivity_probe_url=" + served.server.url("/probe.txt"));
  served.server.setDelay("/global.xml", 250);
  run.start();
  ql::Image picture;
  picture.width = 8;
  picture.height = 4;
  picture.rgba.assign(8 * 4 * 4, 200);
  std::string png;
  ASSERT_TRUE(ql::encodePng(picture, png));
  startup_test::writeText(ql::persistentDataPath() + "/com.test.home%fullinster.png", png);
  ASSERT_TRUE(run.runUntilLogged("G", 20));
  run.runTo(run.now() + 0.5);

  EXPECT_TRUE(run.logged("FULL HOME ADD ============================="));
  EXPECT_FALSE(run.logged("startApp in else ============================="));
  EXPECT_FALSE(run.logged("ShowStartApp FuctionCalled*****************"));
  EXPECT_NE(run.engine().sceneByIndex(3), nullptr);
  EXPECT_EQ(served.server.requestCount("/promo/com.test.home.png"), 0);
}

// The start-up pop-up, then the home ad and the splash chain: the dialog freezes the game until
// it is answered; 1 s later the full-screen house image (fetched meanwhile) opens on top; its
// close starts ShowStartFun, whose splash comes 1.5 s later, and FullAd 1 s after that finds the
// home ad already used and shows the medium native panel.
TEST(StartupFlow, PopUpThenHomeAdThenTheSplashChain) {
  StartupRun run;
  Served served(run);
  ASSERT_TRUE(served.started);
  std::string global = withAttribute(StartupRun::globalFor(served.base()), "AD_NativePopup", "true");
  global = withAttribute(global, "AD_FullScreenHome", "true");
  global = withAttribute(global, "FullInsterUR_A", served.server.url("/promo/com.test.home.png"));
  global = startup_test::withoutAttribute(startup_test::withoutAttribute(global, "FullInsterUR_B"), "FullInsterUR_C");
  run.prepareServed(StartupRun::accountFor(served.base()), global);
  ql::Image picture;
  picture.width = 8;
  picture.height = 4;
  picture.rgba.assign(8 * 4 * 4, 200);
  std::string png;
  ASSERT_TRUE(ql::encodePng(picture, png));
  startup_test::writeText(run.served / "promo/com.test.home.png", png);
  run.prepareStreaming(StartupRun::localFor(served.base()));
  run.sets.push_back("connectivity_probe_url=" + served.server.url("/probe.txt"));
  served.server.setDelay("/global.xml", 250);
  run.start();
  ASSERT_TRUE(run.runUntilLogged("G", 20));
  run.runTo(run.now() + 0.5);

  ASSERT_TRUE(run.logged(" native true"));
  EXPECT_TRUE(run.engine().findIncludingInactive("NativePopup")->activeSelf());
  EXPECT_EQ(run.engine().timeScale(), 0.0);
  const auto dialog = ql::android::currentDialog();
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(dialog->yesButton, "Ok");
  EXPECT_NE(dialog->url.find("/store/apps/details?id="), std::string::npos) << dialog->url;
  EXPECT_TRUE(ql::ui::click("DialogYes"));
  const double answered = run.now();
  EXPECT_TRUE(run.logged("OK button pressed"));
  EXPECT_EQ(ql::openedUrls().back(), dialog->url);
  EXPECT_EQ(run.engine().timeScale(), 1.0);
  EXPECT_FALSE(run.engine().findIncludingInactive("NativePopup")->activeSelf());

  ASSERT_TRUE(run.runUntil([&] { return run.engine().sceneByIndex(3) != nullptr; }, answered + 2));
  EXPECT_NEAR(run.now() - answered, 1.0, kSlack);
  run.runTo(run.now() + 0.2);
  EXPECT_EQ(run.engine().timeScale(), 0.0);
  EXPECT_TRUE(FullInster_ImageController::HomeadIsShowing);
  ql::UiImage* image = ql::ui::findImage("AdImage");
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->enabled());
  ASSERT_TRUE(image->sprite.texture);
  EXPECT_EQ(image->sprite.texture->width(), 8);

  ASSERT_TRUE(ql::ui::click("CloseButton"));
  const double closed = run.now();
  EXPECT_EQ(run.engine().timeScale(), 1.0);
  ASSERT_TRUE(run.runUntilLogged("loading Native called . . . . . . . . .", closed + 5));
  EXPECT_NEAR(run.at("ShowStartApp FuctionCalled*****************") - closed, 1.5, kSlack);
  EXPECT_NEAR(run.at("loading Native called . . . . . . . . .") - run.at("ShowStartApp FuctionCalled*****************"),
              1.0, kSlack);
  EXPECT_FALSE(run.logged("HomeAd Called"));
  EXPECT_TRUE(run.engine().findIncludingInactive("fbnativemedium")->activeSelf());
  EXPECT_EQ(run.engine().sceneByIndex(3), nullptr);
  EXPECT_FALSE(run.logged("Ads Not Initialized"));
}

// =============================================================================================
// Only the timer leads on

struct TimerOnly {
  const char* name;
  enum { NoLocalDocument, NoAur, EmptyAur, BrokenLocalDocument } kind;
  bool localParsed;
};

void PrintTo(const TimerOnly& c, std::ostream* os) { *os << c.name; }

class StartupTimerOnly : public ::testing::TestWithParam<TimerOnly> {};

TEST_P(StartupTimerOnly, AdLayerAtTheTimerAndMenuOneSecondLater) {
  const TimerOnly& c = GetParam();
  StartupRun run;
  Served served(run);
  ASSERT_TRUE(served.started);
  const std::string local = StartupRun::localFor(served.base());
  switch (c.kind) {
    case TimerOnly::NoLocalDocument: run.prepareStreaming(std::nullopt); break;
    case TimerOnly::NoAur: run.prepareStreaming(withoutAttribute(local, "AUR")); break;
    case TimerOnly::EmptyAur: run.prepareStreaming(withAttribute(local, "AUR", "")); break;
    case TimerOnly::BrokenLocalDocument:
      run.prepareStreaming(std::nullopt);
      startup_test::writeText(run.streaming / "UserDetails.xml", "not a cipher text");
      break;
  }
  run.prepareServed(StartupRun::accountFor(served.base()), StartupRun::globalFor(served.base()));
  run.start();
  run.runTo(kMenuAt + 1);

  EXPECT_EQ(run.logged("localadscomplete"), c.localParsed);
  if (c.kind == TimerOnly::NoLocalDocument) {
    EXPECT_TRUE(run.logged("filenotfound"));
  }
  EXPECT_FALSE(run.logged("G"));
  EXPECT_FALSE(run.logged("L"));
  EXPECT_EQ(served.server.requestCount("/account.xml"), 0);
  EXPECT_EQ(run.adLayerStarts(), 1);
  EXPECT_NEAR(run.adLayerStartTime(), kTimerAt, kSlack);
  expectMenuAfterTimer(run);
  EXPECT_EQ(run.adManagerObjects(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupTimerOnly,
                         ::testing::Values(TimerOnly{"NoLocalDocument", TimerOnly::NoLocalDocument, false},
                                           TimerOnly{"NoAur", TimerOnly::NoAur, false},
                                           TimerOnly{"EmptyAur", TimerOnly::EmptyAur, true},
                                           TimerOnly{"BrokenLocalDocument", TimerOnly::BrokenLocalDocument, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// =============================================================================================
// The scene timer

TEST(StartupFlow, NativePanelExtensionMovesTheTimer) {
  StartupRun run;
  run.start();
  run.runUntil([] { return Quillonlocal::Quillonlocal_ins.get() != nullptr; }, 1);
  ASSERT_NE(Quillonlocal::Quillonlocal_ins.get(), nullptr);
  // As the native panel does, by name.
  Quillonlocal::Quillonlocal_ins->gameObject().sendMessage("setnextscentimer", 8.0f);
  run.runTo(36);

  EXPECT_NEAR(run.at("nextscene"), 33.0, kSlack);
  EXPECT_NEAR(run.at(kMenuLoaded), 34.0, kSlack);
}

TEST(StartupFlow, TimeScaleZeroStopsTheTimer) {
  StartupRun run;
  run.sets.push_back("reachability=offline");
  run.start();
  // Offline, "L" moves on after 3 s; a frozen game must hold that too.
  run.runTo(0.5);
  ASSERT_TRUE(run.logged("L"));
  run.engine().setTimeScale(0);
  const float frozenAt = Quillonlocal::Quillonlocal_ins->elapsed();
  run.runTo(10.5);
  EXPECT_EQ(Quillonlocal::Quillonlocal_ins->elapsed(), frozenAt);
  EXPECT_FALSE(run.logged(kMenuLoaded));
  run.engine().setTimeScale(1);
  run.runTo(15);
  EXPECT_NEAR(run.at(kMenuLoaded) - run.at("L"), 13.0, kSlack);
}

TEST(StartupFlow, TimeScaleZeroHoldsTheSceneTimer) {
  StartupRun run;
  run.start();
  ASSERT_TRUE(run.runUntilLogged("G", 5));
  run.runTo(5);
  run.engine().setTimeScale(0);
  run.runTo(15);
  run.engine().setTimeScale(1);
  run.runTo(kMenuAt + 12);
  EXPECT_NEAR(run.at("nextscene"), kTimerAt + 10, kSlack);
  EXPECT_NEAR(run.at(kMenuLoaded), kMenuAt + 10, kSlack);
}

// =============================================================================================
// A pending fetch and a second visit

// A headless frame waits for transfers in flight, so an answer that takes half a second of real
// time arrives about half a second into the run's game time, not seconds of racing frames later.
TEST(StartupFlow, SlowAnswerArrivesAtItsRealDelayInGameTime) {
  StartupRun run;
  Served served(run);
  ASSERT_TRUE(served.started);
  serveShippedDocuments(run, served);
  served.server.setDelay("/account.xml", 500);
  run.start();
  ASSERT_TRUE(run.runUntilLogged("G", 5.0));
  EXPECT_GT(run.at("Acount type complete"), 0.45);
  EXPECT_LT(run.at("Acount type complete"), 1.0);
  expectWholeConfiguration(run);
}

// With the default settings a configuration fetch has no time-out: a global answer that takes
// 20 s is parsed when it arrives and the timer still leads to the menu at 26 s.
TEST(StartupFlow, LateGlobalAnswerIsParsedWithTheDefaultSettings) {
  StartupRun run;
  Served served(run);
  ASSERT_TRUE(served.started);
  serveShippedDocuments(run, served);
  served.server.hold("/global.xml");
  run.start();
  run.runTo(20);
  EXPECT_FALSE(run.logged("L"));
  served.server.release("/global.xml");
  ASSERT_TRUE(run.runUntilLogged("G", 22));
  EXPECT_GE(run.at("Globalxml type complete"), 20);
  run.runTo(kMenuAt + 0.5);
  expectWholeConfiguration(run);
  expectMenuAfterTimer(run);
  EXPECT_FALSE(run.log->containsSubstring("Fetch failed"));
  EXPECT_EQ(run.adLayerStarts(), 1);
}

TEST(StartupFlow, FetchPendingWhenTheMenuLoadsNeverDelivers) {
  StartupRun run;
  Served served(run);
  ASSERT_TRUE(served.started);
  serveShippedDocuments(run, served);
  // Game time keeps pace with real time while the answer is held: the transfer must outlast
  // the scene, not time out first.
  run.sets.push_back("web_timeout_seconds=120");
  served.server.hold("/global.xml");
  run.start();
  run.runTo(kMenuAt + 0.5);
  ASSERT_TRUE(run.logged(kMenuLoaded));
  EXPECT_TRUE(run.logged("Acount type complete"));
  EXPECT_EQ(Quillonlocal::Quillonlocal_ins.get(), nullptr);

  // Leaving the scene cancelled the transfer: its worker is free again within a second or so.
  ASSERT_TRUE(run.runUntil([] { return ql::mainThreadQueue().workInFlight() == 0; }, run.now() + 3));
  served.server.release("/global.xml");
  run.runTo(run.now() + 1);
  EXPECT_FALSE(run.logged("Globalxml type complete"));
  EXPECT_FALSE(run.logged("G"));
  EXPECT_FALSE(run.logged("L"));
  EXPECT_EQ(QuillonAds::isadIDS_loadcounter, 0);
  EXPECT_EQ(Quillonlocal::xmltype, XML::Global);
  // The earlier documents stay in force (the local document's identifiers).
  EXPECT_EQ(AdIDs::UnityAdID.value_or(""), "0000017");
  EXPECT_EQ(run.adLayerStarts(), 1);
}

// A second visit of the scene in the same process reads and fetches nothing and starts no second
// ad layer. Its timer is a one-shot of the process: after a first visit that left through the
// timer it never fires again; after one that left 3 s after "L" it has not fired yet, so it
// leads to the menu once more.
TEST(StartupFlow, SecondVisitSkipsReadingFetchingAndTheTimerThatAlreadyFired) {
  for (const bool leftThroughTimer : {true, false}) {
    SCOPED_TRACE(leftThroughTimer ? "first visit left through the timer" : "first visit left after L");
    StartupRun run;
    Served served(run);
    ASSERT_TRUE(served.started);
    serveShippedDocuments(run, served);
    if (!leftThroughTimer) run.sets.push_back("reachability=offline");
    run.start();
    run.runTo(leftThroughTimer ? kMenuAt + 1 : 4);
    ASSERT_EQ(run.engine().activeSceneIndex(), quillon::kMainMenuScene);
    ASSERT_EQ(run.logged("nextscene"), leftThroughTimer);
    const int documents = served.server.requestCount("/account.xml") + served.server.requestCount("/global.xml");

    run.log->clear();
    run.engine().loadScene(quillon::kStartupScene);
    run.runUntilLogged("scene 1 loaded", run.now() + 1);
    const double back = run.at("scene 1 loaded");
    ASSERT_GE(back, 0);
    run.runTo(back + 40);

    for (const char* line : {"localadscomplete", "Acount type complete", "Globalxml type complete", "G", "L"})
      EXPECT_FALSE(run.logged(line)) << line;
    // The internet check runs on every visit; the documents are not asked for again.
    EXPECT_EQ(served.server.requestCount("/account.xml") + served.server.requestCount("/global.xml"), documents);
    EXPECT_EQ(served.server.requestCount("/probe.txt"), leftThroughTimer ? 2 : 0);
    EXPECT_EQ(run.adLayerStarts(), 1);
    EXPECT_EQ(run.adManagerObjects(), 1);
    if (leftThroughTimer) {
      EXPECT_EQ(run.engine().activeSceneIndex(), quillon::kStartupScene);
      EXPECT_FALSE(run.logged("nextscene"));
      EXPECT_FALSE(run.logged(kMenuLoaded));
    } else {
      EXPECT_NEAR(run.at("nextscene") - back, kTimerAt, kSlack);
      EXPECT_NEAR(run.at(kMenuLoaded) - back, kMenuAt, kSlack);
      EXPECT_EQ(run.log->count(kMenuLoaded), 1);
      EXPECT_EQ(run.engine().activeSceneIndex(), quillon::kMainMenuScene);
    }
  }
}

// =============================================================================================
// Loading words and the disclaimer

TEST(StartupFlow, LoadingWordsRotateAndTheDisclaimerIsShown) {
  StartupRun run;
  run.start();
  run.runTo(3.5);
  ASSERT_NE(Quillonlocal::Quillonlocal_ins.get(), nullptr);
  const auto& words = Quillonlocal::Quillonlocal_ins->loadingWords();
  ASSERT_TRUE(words.has_value());
  ASSERT_EQ(words->size(), 8u);
  ql::Text* line = ql::ui::findText(quillon::kLoadingTextObject);
  ASSERT_NE(line, nullptr);
  bool shown = false;
  for (const std::string& w : *words) shown |= line->text == w + "...";
  EXPECT_TRUE(shown) << line->text;

  ql::UiImage* disclaimer = ql::ui::findImage(quillon::kDisclaimerObject);
  ASSERT_NE(disclaimer, nullptr);
  EXPECT_TRUE(disclaimer->enabled());
  ASSERT_TRUE(disclaimer->sprite);
  EXPECT_EQ(disclaimer->sprite.rect, ql::Rect(0, 0, 512, 128));
  EXPECT_EQ(disclaimer->sprite.pixelsPerUnit, 128.0f);
}

TEST(StartupFlow, LoadingWordsEndingWithALineFeedShowAnEmptyLastWord) {
  StartupRun run;
  run.prepareStreaming(std::nullopt);
  run.writeEncrypted(run.streaming / "LoadText.txt", "Alpha\n");
  run.start();
  run.runTo(0.5);
  ASSERT_NE(Quillonlocal::Quillonlocal_ins.get(), nullptr);
  EXPECT_EQ(Quillonlocal::Quillonlocal_ins->loadingWords(), (std::vector<std::string>{"Alpha", ""}));
  // The words change every 2 s until the menu; the run's random source is seeded.
  std::set<std::string> seen;
  while (run.now() < 24) {
    run.engine().runFrame();
    seen.insert(ql::ui::findText(quillon::kLoadingTextObject)->text);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"Loading...", "Alpha...", "..."}));
}

// The scene in a real window (skipped without a display): the game program's screenshot shows
// the disclaimer picture in its holder, and without the picture the holder stays hidden.
TEST(StartupFlow, WindowShowsTheDisclaimerPicture) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY (run under xvfb-run)";
  const std::string program = std::string(QUILLON_BINARY_DIR) + "/src/app/quillon";
  ASSERT_TRUE(std::filesystem::exists(program)) << program << " is not built";
  for (const bool withPicture : {true, false}) {
    SCOPED_TRACE(withPicture ? "with the picture" : "without the picture");
    StartupRun run;
    run.prepareStreaming(StartupRun::localFor("file://" + (run.root / "nowhere").string()));
    if (!withPicture) std::filesystem::remove(run.streaming / "Disclaimer.png");
    const std::filesystem::path shot = run.root / "startup.png";
    // The GL driver and D-Bus keep allocations to the end of a windowed process; leaks are
    // checked by the headless runs.
    const std::string cmd =
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 "
        "SDL_AUDIODRIVER=dummy " +
        program + " --screenshot " + shot.string() + " --at 1.5 --size 1280x720 --set reachability=offline " +
        ql::test::kConsentPresetArg + " --data-dir " + run.data.string() + " --streaming-assets " +
        run.streaming.string() + " --log 2>&1";
    std::string output;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) output.append(buf, n);
    ASSERT_EQ(pclose(p), 0) << output;
    ASSERT_NE(output.find("localadscomplete"), std::string::npos) << output;

    std::string bytes, error;
    ql::Image img;
    ASSERT_TRUE(ql::readFile(shot.string(), bytes, &error)) << error;
    ASSERT_TRUE(ql::decodeImage(bytes, img, &error)) << error;
    ASSERT_EQ(img.width, 1280);
    ASSERT_EQ(img.height, 720);
    // The holder: 512 x 128, centred, 110 px above the bottom edge (top row first).
    const auto at = [&](int x, int y) {
      const std::size_t i = (static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x)) * 4;
      return std::array<int, 3>{img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]};
    };
    const std::array<int, 3> background = at(4, 4);
    int differing = 0, bright = 0;
    for (int y = 720 - 110 - 64; y < 720 - 110 + 64; ++y)
      for (int x = 640 - 256; x < 640 + 256; ++x) {
        const std::array<int, 3> c = at(x, y);
        differing +=
            std::abs(c[0] - background[0]) + std::abs(c[1] - background[1]) + std::abs(c[2] - background[2]) > 30;
        bright += c[0] > 200 && c[1] > 200 && c[2] > 200;
      }
    if (withPicture) {
      EXPECT_GT(differing, 512 * 128 / 50) << "the picture's lines and border";
      EXPECT_GT(bright, 200) << "the picture's white text";
    } else {
      EXPECT_NE(output.find("filenotfound"), std::string::npos) << output;
      EXPECT_EQ(differing, 0);
    }
  }
}

// =============================================================================================
// Icon prefetch

TEST(StartupFlow, IconsAreFetchedOnceAndCachedIconsMakeNoRequest) {
  const std::vector<std::string> icons = StartupRun::promoIcons();
  ASSERT_EQ(icons.size(), 10u);
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "fresh");
    StartupRun run;
    Served served(run);
    ASSERT_TRUE(served.started);
    serveShippedDocuments(run, served);
    if (cached)
      for (const std::string& name : icons) startup_test::writeText(run.data / name, "cached " + name);
    run.start();
    // Ten loopback downloads on a busy machine may take many frames: the scene stays open.
    run.extendSceneTimer(100);
    ASSERT_TRUE(run.runUntilLogged("G", 20));
    run.runUntil([] { return StartupRun::iconIndex() >= 10; }, run.now() + 60);
    EXPECT_EQ(StartupRun::iconIndex(), 10);
    for (const std::string& name : icons) {
      EXPECT_EQ(served.server.requestCount("/promo/" + name), cached ? 0 : 1) << name;
      const std::string held = startup_test::readText(run.data / name);
      EXPECT_EQ(held, cached ? "cached " + name : startup_test::readText(run.served / "promo" / name));
    }
  }
}

TEST(StartupFlow, IconPrefetchStopsAtTheFirstFailedDownload) {
  StartupRun run;
  Served served(run);
  ASSERT_TRUE(served.started);
  serveShippedDocuments(run, served);
  // The prefetch takes the icons in the order of PackageA to PackageJ.
  const std::string global = StartupRun::globalFor(served.base());
  std::vector<std::string> icons;
  for (char c = 'A'; c <= 'J'; ++c) {
    const std::string key = std::string(" Package") + c + "=\"";
    const std::size_t at = global.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    const std::string address = global.substr(at + key.size(), global.find('"', at + key.size()) - at - key.size());
    icons.push_back(address.substr(address.rfind('/') + 1));
  }
  std::filesystem::remove(run.served / "promo" / icons[2]);  // the third answers 404
  run.start();
  run.extendSceneTimer(100);
  ASSERT_TRUE(run.runUntilLogged("G", 20));
  ASSERT_TRUE(run.runUntilLogged("Internet not connected-- couldnot find icon", run.now() + 30));
  run.runTo(run.now() + 5);  // time for any further download to start
  EXPECT_EQ(StartupRun::iconIndex(), 2) << "the prefetch ends at the failed icon";
  for (std::size_t i = 0; i < icons.size(); ++i) {
    EXPECT_EQ(served.server.requestCount("/promo/" + icons[i]), i <= 2 ? 1 : 0) << icons[i];
    EXPECT_EQ(std::filesystem::exists(run.data / icons[i]), i < 2) << icons[i];
  }
  int failures = 0;
  for (const std::string& w : run.log->texts(ql::LogLevel::Warning)) failures += w.rfind("Icon not fetched", 0) == 0;
  EXPECT_EQ(failures, 1);
}

TEST(StartupFlow, IconWhoseNameIsNotASafeFileNameIsSkipped) {
  StartupRun run;
  Served served(run);
  ASSERT_TRUE(served.started);
  std::string global = StartupRun::globalFor(served.base());
  global = withAttribute(global, "PackageB", served.base() + "/promo/..%2F..%2Fescape.png");
  global = withAttribute(global, "PackageC", served.base() + "/promo/.png");
  global = withAttribute(global, "PackageD", served.base() + "/promo/...png");
  run.prepareServed(StartupRun::accountFor(served.base()), global);
  run.prepareStreaming(StartupRun::localFor(served.base()));
  startup_test::writeText(run.served / "escape.png", "outside");
  run.start();
  run.extendSceneTimer(100);
  ASSERT_TRUE(run.runUntilLogged("G", 20));
  run.runUntil([] { return StartupRun::iconIndex() >= 10; }, run.now() + 60);

  EXPECT_EQ(StartupRun::iconIndex(), 10) << "skipping an icon does not end the prefetch";
  int skipped = 0;
  for (const std::string& w : run.log->texts(ql::LogLevel::Warning)) skipped += w.rfind("Icon skipped", 0) == 0;
  EXPECT_EQ(skipped, 3);
  for (const std::string& line : served.server.requestLog()) {
    EXPECT_EQ(line.find("escape"), std::string::npos) << line;
    EXPECT_EQ(line.find("/promo/."), std::string::npos) << line;
  }
  // Nothing landed outside the data folder, nor as a hidden file in it.
  EXPECT_FALSE(std::filesystem::exists(run.root / "escape.png"));
  EXPECT_FALSE(std::filesystem::exists(run.data / ".png"));
  EXPECT_FALSE(std::filesystem::exists(run.data / "...png"));
  EXPECT_TRUE(std::filesystem::exists(run.data / "com.quillon.demo.skyrunner.png"));
  EXPECT_TRUE(std::filesystem::exists(run.data / "com.quillon.demo.boltbrawl.png"));
}

// A hostile global document: its first promotion address tries to make the prefetch copy a
// local file into the data folder, or to name a hidden or dash-led cache file. Refused addresses
// end the prefetch (as any failed download does) with one warning; skipped names go on to the
// next icon; a file of the game's own streaming folder is still cached.
TEST(StartupFlow, IconAddressesFromADocumentCopyNoLocalFileOutsideTheGameFolders) {
  enum Outcome { Refused, Skipped, Cached };
  struct Case {
    const char* what;
    std::function<std::string(StartupRun&, Served&)> address;
    const char* cacheName;  // the cache file the address would give
    Outcome outcome;
  };
  const auto streamingFile = [](const char* rel) {
    return [rel](StartupRun& run, Served&) { return startup_test::fileUrl(run.streaming) + "/" + rel; };
  };
  const auto fixed = [](const char* url) { return [url](StartupRun&, Served&) { return std::string(url); }; };
  const auto servedFile = [](const char* rel) {
    return [rel](StartupRun&, Served& served) { return served.base() + "/promo/" + rel; };
  };
  const Case cases[] = {
      {"percent-encoded NUL", fixed("file:///proc/self/environ%00/env.png"), "env.png", Refused},
      {"file outside the game folders", fixed("file:///etc/ssl/openssl.cnf"), "openssl.png", Refused},
      {"bare path", fixed("/etc/ssl/openssl.cnf"), "openssl.png", Refused},
      {"dot-dot out of the streaming folder", streamingFile("../outside/secret.png"), "secret.png", Refused},
      {"link out of the streaming folder", streamingFile("link.png"), "link.png", Refused},
      {"hidden name", servedFile(".hidden.png"), ".hidden.png", Skipped},
      {"dash-led name", servedFile("-rf.png"), "-rf.png", Skipped},
      {"file of the streaming folder", streamingFile("Disclaimer.png"), "Disclaimer.png", Cached},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartupRun run;
    Served served(run);
    ASSERT_TRUE(served.started);
    run.prepareStreaming(StartupRun::localFor(served.base()));
    std::filesystem::create_directories(run.root / "outside");
    startup_test::writeText(run.root / "outside" / "secret.png", "secret");
    std::filesystem::create_symlink(run.root / "outside" / "secret.png", run.streaming / "link.png");
    startup_test::writeText(run.served / "promo" / ".hidden.png", "hidden");
    startup_test::writeText(run.served / "promo" / "-rf.png", "dash");
    const std::string address = c.address(run, served);
    run.prepareServed(StartupRun::accountFor(served.base()),
                      withAttribute(StartupRun::globalFor(served.base()), "PackageA", address));
    run.start();
    run.extendSceneTimer(100);
    ASSERT_TRUE(run.runUntilLogged("G", 20));
    run.runUntil([] { return StartupRun::iconIndex() >= 10; }, run.now() + 3);

    int refusals = 0;
    for (const std::string& w : run.log->texts(ql::LogLevel::Warning))
      refusals += w.rfind("web: address refused", 0) == 0;
    EXPECT_EQ(refusals, c.outcome == Refused ? 1 : 0);
    const std::filesystem::path cached = run.data / c.cacheName;
    if (c.outcome == Cached)
      EXPECT_EQ(startup_test::readText(cached), startup_test::readText(run.streaming / "Disclaimer.png"));
    else EXPECT_FALSE(std::filesystem::exists(cached));
    EXPECT_EQ(StartupRun::iconIndex(), c.outcome == Refused ? 0 : 10);
    // Nothing of the local system landed anywhere in the data folder (the log names the addresses).
    // The GIF worker may still be renaming its temporary files: the walk skips what vanishes.
    std::error_code walkError;
    for (auto it = std::filesystem::recursive_directory_iterator(run.data, walkError);
         !walkError && it != std::filesystem::recursive_directory_iterator(); it.increment(walkError)) {
      const std::filesystem::directory_entry& e = *it;
      std::error_code typeError;
      if (!e.is_regular_file(typeError) || e.path().filename().string().rfind("quillon.log", 0) == 0) continue;
      std::string text;
      if (!ql::readFile(e.path().string(), text, nullptr)) {
        EXPECT_FALSE(std::filesystem::exists(e.path())) << "cannot read " << e.path();
        continue;
      }
      EXPECT_EQ(text.find("secret"), std::string::npos) << e.path();
      EXPECT_EQ(text.find("QUILLON_"), std::string::npos) << e.path();
      EXPECT_EQ(text.find("openssl"), std::string::npos) << e.path();
    }
    for (const std::string& line : served.server.requestLog())
      EXPECT_EQ(line.find("/promo/.hidden"), std::string::npos);
  }
}

}  // namespace
