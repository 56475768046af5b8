// Tests of the house-ad views in their own scenes over the real ad manager: the full-screen
// picture (its 0.8 scale over a loading flow, its close and its tap, the native panel it holds
// back until then), the GIF interstitial's tap and close, and the start-up pop-up's two answers
// with the configured or the local texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/mediation_fixture.h"
#include "content/house_ad_scenes.h"
#include "content/native_panel.h"
#include "houseads/full_inster_image_controller.h"
#include "houseads/full_inster_image_saver.h"
#include "houseads/my_gif.h"
#include "houseads/native_ad_test.h"
#include "houseads/popup_view.h"
#include "houseads/uni_gif_image.h"
#include "platform/android.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "sdk/state.h"
#include "support/temp_dir.h"

using namespace quillon;

namespace {

constexpr int kGifScene = 2;
constexpr int kPictureScene = 3;
constexpr const char* kPicturePackage = "com.test.picture";

// A start-up controller that notes what the house ads ask of it.
class NotingStartup : public ql::Behaviour, public quillon::sdk::StartupControls {
 public:
  void extendSceneTimer(float seconds) override { extended += seconds; }
  void showStartAppSoon() override { calls.emplace_back("showStartAppSoon"); }
  void showStartApp() override { calls.emplace_back("showStartApp"); }
  void showNativePanel() override { calls.emplace_back("showNativePanel"); }
  void hideHomeAdCover() override { calls.emplace_back("hideHomeAdCover"); }
  void hideNativePopup() override { calls.emplace_back("hideNativePopup"); }
  float extended = 0;
  std::vector<std::string> calls;
};

class HouseAdScenesTest : public mediation_test::MediationTest {
 protected:
  HouseAdScenesTest() : dir_("houseadscenes") {}
  void SetUp() override {
    MediationTest::SetUp();
    ql::setUrlOpener([](const std::string&) {});  // recorded only, no browser
    saved_ = ql::paths();
    ql::paths().cache = dir_.path().string();
    engine().registerScene({kGifScene, "gif house ad", [](ql::Scene& s) { quillon::buildGifHouseAdScene(s); }});
    engine().registerScene(
        {kPictureScene, "picture house ad", [](ql::Scene& s) { quillon::buildFullScreenHouseAdScene(s); }});
    ql::GameObject& keeper = engine().createObject("HouseAdKeeper");
    saver = &keeper.addComponent<FuLLInster_ImageSaver>();
    gifs = &keeper.addComponent<MyGifHandler>();
    startup = &engine().createObject("Main Camera").addComponent<NotingStartup>();
    quillon::sdk::setStartupController(*startup, *startup);
    QuillonAds::isBackFilledEnabled = true;
    // One picture, already in the cache (nothing is served: a download would fail).
    QuillonAds::arlistfullinster = {"http://127.0.0.1:9/promo/full/" + std::string(kPicturePackage) + ".png"};
    ql::Image picture;
    picture.width = 64;
    picture.height = 36;
    picture.rgba.assign(64 * 36 * 4, 180);
    std::string png;
    ASSERT_TRUE(ql::encodePng(picture, png));
    ASSERT_TRUE(ql::writeFile((dir_.path() / (std::string(kPicturePackage) + "%fullinster.png")).string(), png));
    // One GIF, held in memory before the handler's loader runs, so it fetches nothing.
    QuillonAds::arlistgif = {"http://127.0.0.1:9/promo/gif/com.test.gif.gif"};
    gifs->Gifs.allGifs.push_back(
        std::make_shared<MyGifManager>(MyGifManager::Stored{}, "com.test.gif", 0,
                                       std::vector<GifTexture>{{ql::Texture::create(160, 160), 0.1f}}, 1, 160, 160));
    crossbtnToken = AdsMainManagerController::crossbtn.subscribe([this](ql::Object*, const AdEventArgs&) { ++closes; });
    engine().runFrame();  // the saver and the handler start
    saver->is_firstAvailable = true;
  }
  void TearDown() override {
    AdsMainManagerController::crossbtn.unsubscribe(crossbtnToken);
    ql::paths() = saved_;
    ql::setUrlOpener(nullptr);
  }
  ql::Scene* scene(int index) { return engine().sceneByIndex(index); }
  // Opens the picture scene on top as the pop-up controller does, and lets it load its picture.
  void openPicture() {
    engine().loadSceneAdditive(kPictureScene);
    ASSERT_TRUE(runUntil([&] { return scene(kPictureScene) != nullptr; }, 1));
    ASSERT_TRUE(runUntil([] { return FullInster_ImageController::HomeadIsShowing; }, 1));
    engine().runFrame();
  }
  ql::RectTransform& pictureRect() { return ql::ui::findImage("AdImage")->rectTransform(); }

  ql::test::TempDir dir_;
  ql::Paths saved_;
  FuLLInster_ImageSaver* saver = nullptr;
  MyGifHandler* gifs = nullptr;
  NotingStartup* startup = nullptr;
  AdEvent::Token crossbtnToken = 0;
  int closes = 0;
};

// Over the start-up or a loading flow the picture shows at 0.8 of its size, and the flag is
// used up; otherwise it fills the screen's height.
TEST_F(HouseAdScenesTest, ThePictureShowsSmallerOverALoadingFlow) {
  struct Case {
    const char* name;
    bool loadingScene;
    float scale;
  };
  for (const Case& c : {Case{"over a loading flow", true, 0.8f}, Case{"on its own", false, 1.0f}}) {
    SCOPED_TRACE(c.name);
    FullInster_ImageController::isLoadingScene = c.loadingScene;
    openPicture();
    EXPECT_FALSE(FullInster_ImageController::isLoadingScene);
    ql::UiImage* image = ql::ui::findImage("AdImage");
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->enabled());
    ASSERT_TRUE(image->sprite.texture);
    EXPECT_EQ(image->sprite.texture->width(), 64);
    // What the player sees: the picture's rectangle on the 1280x720 screen, about its centre.
    const ql::Rect shown = pictureRect().screenRect();
    EXPECT_NEAR(shown.width, 1280 * c.scale, 0.5);
    EXPECT_NEAR(shown.height, 720 * c.scale, 0.5);
    EXPECT_NEAR(shown.center().x, 640, 0.5);
    EXPECT_NEAR(shown.center().y, 360, 0.5);
    ASSERT_TRUE(ql::ui::click("CloseButton"));
    ASSERT_TRUE(runUntil([&] { return scene(kPictureScene) == nullptr; }, 1));
  }
}

// Close and tap both restore the time scale, clear HomeadIsShowing, run the start-up follow-up
// and unload the scene; only the close raises crossbtn, only the tap opens the store.
TEST_F(HouseAdScenesTest, CloseAndTapOfThePicture) {
  struct Case {
    const char* name;
    const char* button;
    bool startAppCalled;
    int closes;
    bool store;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"close, first time", "CloseButton", false, 1, false, {"showStartAppSoon"}},
      {"tap, first time", "AdImage", false, 0, true, {"showStartAppSoon"}},
      {"close after the splash chain", "CloseButton", true, 1, false, {"showNativePanel"}},
      {"install button after the splash chain", "InstallButton", true, 0, true, {"showNativePanel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quillon::sdk::state().startup.StartAppCalled = c.startAppCalled;
    quillon::sdk::state().startup.fbNativeCalled = false;
    quillon::sdk::state().startup.ShowstartAppFlag = "no";
    startup->calls.clear();
    closes = 0;
    ql::clearOpenedUrls();
    openPicture();
    engine().setTimeScale(0);  // as the home ad leaves it
    ASSERT_TRUE(ql::ui::click(c.button));
    EXPECT_EQ(engine().timeScale(), 1.0);
    EXPECT_FALSE(FullInster_ImageController::HomeadIsShowing);
    EXPECT_EQ(startup->calls, c.calls);
    EXPECT_TRUE(quillon::sdk::state().startup.StartAppCalled);
    EXPECT_EQ(quillon::sdk::state().startup.ShowstartAppFlag, "yes");
    EXPECT_EQ(closes, c.closes);
    if (c.store) {
      ASSERT_EQ(ql::openedUrls().size(), 1u);
      EXPECT_EQ(ql::openedUrls().back(), ql::storeWebAddress("market://details?id=" + std::string(kPicturePackage)));
    } else {
      EXPECT_TRUE(ql::openedUrls().empty());
    }
    ASSERT_TRUE(runUntil([&] { return scene(kPictureScene) == nullptr; }, 1));
  }
}

// A native panel ready while the picture is up waits (nativeShowing); the picture's close or tap
// starts its load, but only when a screen panel was activated before.
TEST_F(HouseAdScenesTest, ANativePanelHeldBackByThePictureLoadsWhenItGoes) {
  AdIDs::FBNativeExitID_Custom = "exit_custom";
  AdIDs::FBNativeExitID = "exit";
  AdIDs::FBNativeExitID_All = "exit_all";
  QuillonAds::FBExitFill = true;
  QuillonAds::FBClickFillAdjustPanal = "-1";
  order(AdPlacement::kNativePanel, "fb");
  NativeAdTest::native_Start = true;
  auto loads = [&] {
    int n = 0;
    for (const auto& t : logs().texts(ql::LogLevel::Info)) n += t.rfind("FBID +++++++++++++++++++  nativeID ", 0) == 0;
    return n;
  };
  struct Case {
    const char* name;
    const char* button;
    bool panelActivate;
    bool loads;
  };
  const Case cases[] = {
      {"close, a screen panel active", "CloseButton", true, true},
      {"tap, a screen panel active", "AdImage", true, true},
      {"close, no screen panel active", "CloseButton", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openPicture();
    ql::GameObject& canvas = ql::ui::createCanvas(*engine().sceneByIndex(0), "PanelCanvas");
    quillon::buildNativePanel(canvas, {"Native",
                                       "Panal",
                                       NativeAdTest::NativeAdtype::Exit,
                                       NativeAdTest::Adplacementtype::Exit,
                                       {0.5f, 0.5f},
                                       {0, 0},
                                       {600, 120},
                                       true});
    logs().clear();
    engine().runFor(2.2);  // the panel's readiness wait ends under the picture
    EXPECT_TRUE(NativeAdTest::nativeShowing);
    EXPECT_EQ(loads(), 0);
    AdCallingHelper::PanelActivate = c.panelActivate;
    ASSERT_TRUE(ql::ui::click(c.button));
    engine().runFor(0.5);
    EXPECT_EQ(loads() > 0, c.loads);
    if (!c.loads) {
      EXPECT_TRUE(NativeAdTest::nativeShowing) << "still waiting";
    }
    ASSERT_TRUE(runUntil([&] { return scene(kPictureScene) == nullptr; }, 1));
    engine().destroy(canvas);
    engine().runFrame();
    // Only disposing of a request clears it; a panel that never asked leaves it set.
    EXPECT_EQ(NativeAdTest::nativeShowing, !c.loads);
    NativeAdTest::nativeShowing = false;
    AdCallingHelper::PanelActivate = false;
  }
}

// The GIF interstitial: a tap on the GIF or on INSTALL opens the shown game's store page and
// leaves the scene up; the close raises crossbtn and unloads scene 2.
TEST_F(HouseAdScenesTest, TheGifInterstitialsTapAndClose) {
  engine().loadSceneAdditive(kGifScene);
  ASSERT_TRUE(runUntil([&] { return scene(kGifScene) != nullptr; }, 1));
  engine().runFrame();
  UniGifImage* view = engine().findObjectOfType<UniGifImage>();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->MyGif);
  EXPECT_TRUE(view->playing());
  EXPECT_TRUE(view->sharp()) << "160 pixels shown 3x";
  const std::string store = ql::storeWebAddress("market://details?id=com.test.gif");
  for (const char* button : {"GifView", "InstallButton"}) {
    SCOPED_TRACE(button);
    ql::clearOpenedUrls();
    ASSERT_TRUE(ql::ui::click(button));
    ASSERT_EQ(ql::openedUrls().size(), 1u);
    EXPECT_EQ(ql::openedUrls().back(), store);
    engine().runFrame();
    EXPECT_NE(scene(kGifScene), nullptr) << "a tap keeps the interstitial";
    EXPECT_EQ(closes, 0);
  }
  ASSERT_TRUE(ql::ui::click("CloseButton"));
  EXPECT_EQ(closes, 1);
  ASSERT_TRUE(runUntil([&] { return scene(kGifScene) == nullptr; }, 1));

  // A view with nothing displayed only says so.
  ql::GameObject& bare = engine().createObject("BareGif");
  bare.addComponent<ql::RawImage>();
  UniGifImage& empty = bare.addComponent<UniGifImage>();
  ql::clearOpenedUrls();
  empty.OnClick();
  EXPECT_TRUE(ql::openedUrls().empty());
  EXPECT_TRUE(logs().contains("No Gif to Click"));
}

// The start-up pop-up: the dialog's texts come from the configured or the local identifiers;
// either answer hides the pop-up and the home-ad cover, lets time run again and, 1 s of game
// time later, goes on to the home picture or the start-up controller's next ad.
TEST_F(HouseAdScenesTest, ThePopUpsAnswersAndItsTexts) {
  AdIDs::NativeTitle = "New from us";
  AdIDs::NativeBodyText = "Try";
  AdIDs::NativeGameName = "Harbor Heist";
  AdIDs::NativeURL = "com.quillon.demo.harborheist";
  AdIDs::LocalNativeGameName = "Frost Fort";
  AdIDs::LocalNativeURL = "com.quillon.demo.frostfort";
  struct Case {
    const char* name;
    bool local;
    bool ok;
    bool homePicture;  // AD_FullScreenHome with the first picture on disk
    bool disableStartApp;
    std::string message, package;
    std::vector<std::string> next;  // what the start-up controller is asked after the answer
  };
  const Case cases[] = {
      {"Ok, configured texts",
       false,
       true,
       false,
       false,
       "Try Harbor Heist",
       "com.quillon.demo.harborheist",
       {"showStartApp"}},
      {"Cancel, local texts",
       true,
       false,
       false,
       false,
       "Try Frost Fort",
       "com.quillon.demo.frostfort",
       {"showStartApp"}},
      {"Cancel, start app off",
       false,
       false,
       false,
       true,
       "Try Harbor Heist",
       "com.quillon.demo.harborheist",
       {"showNativePanel"}},
      {"Ok, local texts, home picture", true, true, true, false, "Try Frost Fort", "com.quillon.demo.frostfort", {}},
  };
  ql::GameObject& popup = engine().createObject("PopUp");
  PopupView& view = popup.addComponent<PopupView>();
  engine().runFrame();
  ASSERT_EQ(PopupView::PopupView_ins.get(), &view);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuillonAds::NativeLocalFlag = c.local;
    QuillonAds::AD_FullScreenHomeFlag = c.homePicture;
    QuillonAds::AD_DisableStartApp = c.disableStartApp;
    quillon::sdk::state().startup.admanagercreated = true;
    startup->calls.clear();
    ql::clearOpenedUrls();
    logs().clear();

    view.OnDialogPopUp();
    engine().setTimeScale(0);  // as the start-up controller shows it
    const auto dialog = ql::android::currentDialog();
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ(dialog->title, "New from us");
    EXPECT_EQ(dialog->message, c.message);
    EXPECT_EQ(dialog->yesButton, "Ok");
    EXPECT_EQ(dialog->noButton, "Cancel");
    EXPECT_EQ(dialog->url, "https://play.google.com/store/apps/details?id=" + c.package);

    ql::android::answerDialog(c.ok);
    EXPECT_TRUE(logs().contains(c.ok ? "OK button pressed" : "Cancel button pressed"));
    EXPECT_EQ(startup->calls, (std::vector<std::string>{"hideNativePopup", "hideHomeAdCover"}));
    EXPECT_EQ(engine().timeScale(), 1.0);
    if (c.ok) {
      ASSERT_EQ(ql::openedUrls().size(), 1u);
      EXPECT_EQ(ql::openedUrls().back(), dialog->url);
    } else {
      EXPECT_TRUE(ql::openedUrls().empty()) << "Cancel opens nothing";
    }

    startup->calls.clear();
    engine().runFor(0.95);
    EXPECT_TRUE(startup->calls.empty()) << "the next step waits 1 s";
    EXPECT_EQ(scene(kPictureScene), nullptr);
    engine().runFor(0.1);
    EXPECT_EQ(startup->calls, c.next);
    if (c.homePicture) {
      ASSERT_TRUE(runUntil([&] { return scene(kPictureScene) != nullptr; }, 1));
      EXPECT_FALSE(quillon::sdk::state().startup.admanagercreated);
      EXPECT_EQ(engine().timeScale(), 0.0);
      engine().runFrame();
      EXPECT_NEAR(pictureRect().screenRect().width, 1280 * 0.8f, 0.5) << "shown over the start-up flow";
      ASSERT_TRUE(ql::ui::click("CloseButton"));
      ASSERT_TRUE(runUntil([&] { return scene(kPictureScene) == nullptr; }, 1));
    } else {
      EXPECT_TRUE(quillon::sdk::state().startup.admanagercreated);
      if (c.disableStartApp) {
        EXPECT_EQ(quillon::sdk::state().startup.ShowstartAppFlag, "no");
      }
    }
  }
}

}  // namespace
