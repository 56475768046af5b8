// The start-up scene: the controller on the main camera, the loading bar, the loading words,
// the disclaimer holder, the home-ad cover, the native panels, the GIF cache object and the
// pop-up panel.
//
// The native panels carry NativeAdTest, the GIF cache object the GIF handler and the image saver,
// the pop-up canvas PopupView; panelNative and fbDisable are plain stand-ins.
#include "content/startup_scene.h"

#include <algorithm>
#include <cmath>

#include "ads/ad_manager_template.h"
#include "content/consent_scene.h"
#include "content/native_panel.h"
#include "houseads/full_inster_image_saver.h"
#include "houseads/my_gif.h"
#include "houseads/popup_view.h"
#include "houseads/privacy_text_getter.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "startup/game_id.h"

namespace quillon {

void LoadingBarAnimator::setFloat(std::string_view name, float value) {
  if (name == "Barspeed") barspeed_ = value;
}

float LoadingBarAnimator::getFloat(std::string_view name) const { return name == "Barspeed" ? barspeed_ : 0.0f; }

void LoadingBarAnimator::update() {
  const float dt = static_cast<float>(ql::deltaTime());
  // The clip's event: sent once, when the animation has run eventAt seconds.
  if (!eventSent_ && !eventName.empty()) {
    elapsed_ += dt;
    if (elapsed_ >= eventAt) {
      eventSent_ = true;
      if (ql::GameObject* target = eventTarget.get()) target->sendMessage(eventName);
    }
  }
  ql::UiImage* image = fill.get();
  if (!image) return;
  // The fill closes a share of what is left each second, so it only ever grows, never reaches
  // the end at the slow speed and all but fills at the fast ones.
  const float left = 1.0f - std::clamp(image->fillAmount, 0.0f, 1.0f);
  image->fillAmount = 1.0f - left * std::exp(-kApproach * barspeed_ * dt);
}

namespace {

// A stand-in panel: a dimmed card with a caption, hidden until something shows it.
ql::GameObject& standInPanel(ql::GameObject& parent, const char* name, const char* caption, glm::vec2 anchor,
                             glm::vec2 position, glm::vec2 size) {
  ql::GameObject& panel =
      ql::ui::createImage(parent, name, anchor, position, size, ql::Color(0.08f, 0.08f, 0.1f, 0.92f));
  ql::ui::createText(panel, "Caption", caption, 20, {0.5f, 0.5f}, {0, 0}, size, ql::TextAnchor::MiddleCenter,
                     ql::Color::gray());
  panel.setActive(false);
  return panel;
}

}  // namespace

void buildStartupScene(ql::Scene& scene) {
  // ---- camera and controller
  ql::GameObject& cameraObject = scene.createObject(kStartupControllerObject);
  cameraObject.setTag("MainCamera");
  ql::Camera& camera = cameraObject.addComponent<ql::Camera>();
  camera.backgroundColor = ql::Color::rgb8(12, 14, 20);
  // Before the controller, which reads the prefix when it wakes (a run may start here).
  cameraObject.addComponent<GameId>(kGameIdentifier);
  PrivacyTextGetter& privacy = cameraObject.addComponent<PrivacyTextGetter>();
  Quillonlocal& controller = cameraObject.addComponent<Quillonlocal>();

  // ---- the screen
  ql::GameObject& canvas = ql::ui::createCanvas(scene, "StartupCanvas", 0);
  ql::ui::createPanel(canvas, "Background", ql::Color::rgb8(12, 14, 20));
  // The splash picture behind the loading screen, shown once PrivacyTextGetter has loaded it.
  ql::GameObject& splash = ql::ui::createPanel(canvas, "LoadingSplash", ql::Color::white());
  splash.getComponent<ql::UiImage>()->preserveAspect = true;
  splash.getComponent<ql::UiImage>()->raycastTarget = false;
  splash.getComponent<ql::UiImage>()->setEnabled(false);
  privacy.G_loadingsplash = splash;
  // The title at the top, the medium native card below it, then the bar and the words: nothing
  // the card covers.
  ql::ui::createText(canvas, "Title", "QUILLON", 64, {0.5f, 1.0f}, {0, -62}, {800, 90}, ql::TextAnchor::MiddleCenter,
                     ql::Color::rgb8(235, 200, 90));

  // Loading bar: a track and a filled image swept by the animator.
  ql::GameObject& bar =
      ql::ui::createImage(canvas, kLoadingBarObject, {0.5f, 0.5f}, {0, -84}, {640, 22}, ql::Color::rgb8(40, 44, 56));
  ql::GameObject& fillObject =
      ql::ui::createImage(bar, "Fill", {0.5f, 0.5f}, {0, 0}, {632, 14}, ql::Color::rgb8(235, 200, 90));
  ql::UiImage& fill = *fillObject.getComponent<ql::UiImage>();
  fill.type = ql::ImageType::Filled;
  fill.fillMethod = ql::FillMethod::Horizontal;
  fill.fillAmount = 0;
  LoadingBarAnimator& barAnimation = bar.addComponent<LoadingBarAnimator>();
  barAnimation.fill = ql::Ref<ql::UiImage>(&fill);
  // The loading animation's event brings up the small native strip.
  barAnimation.eventTarget = cameraObject;
  barAnimation.eventName = "on_secondsplash";
  barAnimation.eventAt =
      static_cast<float>(ql::settings().getDouble("startup.second_splash_at", LoadingBarAnimator::kSecondSplashAt));
  if (barAnimation.eventAt < 0) barAnimation.eventName.clear();

  ql::GameObject& words = ql::ui::createText(canvas, kLoadingTextObject, "Loading...", 26, {0.5f, 0.5f}, {0, -118},
                                             {900, 40}, ql::TextAnchor::MiddleCenter, ql::Color::white());
  ql::GameObject& adtext = ql::ui::createText(canvas, "AdText", "", 16, {0.5f, 0.0f}, {0, 24}, {600, 24},
                                              ql::TextAnchor::MiddleCenter, ql::Color::gray());

  // Disclaimer picture holder: shown once the picture has loaded.
  ql::GameObject& disclaimer =
      ql::ui::createImage(canvas, kDisclaimerObject, {0.5f, 0.0f}, {0, 170}, {384, 96}, ql::Color::white());
  disclaimer.getComponent<ql::UiImage>()->preserveAspect = true;
  disclaimer.getComponent<ql::UiImage>()->setEnabled(false);
  disclaimer.setActive(false);

  // ---- ad stand-ins
  // The native panels: the medium one (laodfbantivead) and the small one (on_secondsplash),
  // hidden until the controller shows them.
  ql::GameObject& nativeMedium = buildNativePanel(canvas, {"fbnativemedium",
                                                           "Splash",
                                                           NativeAdTest::NativeAdtype::StartSplash,
                                                           NativeAdTest::Adplacementtype::SplashLeft,
                                                           {0.5f, 0.5f},
                                                           {0, 90},
                                                           {640, 300}});
  nativeMedium.setActive(false);
  ql::GameObject& nativeSmall = buildNativePanel(canvas, {"fbnativesmall",
                                                          "Splash",
                                                          NativeAdTest::NativeAdtype::Splashloading,
                                                          NativeAdTest::Adplacementtype::SplashRight,
                                                          {0.5f, 0.0f},
                                                          {0, 62},
                                                          {640, 100},
                                                          true});
  nativeSmall.setActive(false);
  ql::GameObject& panelNative = standInPanel(canvas, "panelNative", "", {0.5f, 0.5f}, {0, 0}, {600, 320});
  ql::GameObject& fbDisable = standInPanel(canvas, "fbDisable", "", {0.5f, 0.5f}, {0, 0}, {600, 320});
  // The GIF cache and the full-screen image saver wake when the controller starts the ad layer
  // (the documents are read by then) and live on across scene loads.
  ql::GameObject& gifHandler = scene.createObject("GifHandler");
  gifHandler.addComponent<MyGifHandler>();
  gifHandler.addComponent<FuLLInster_ImageSaver>();
  gifHandler.setActive(false);

  // The home-ad cover sits above the loading screen and takes the taps while a home ad may still
  // come; it is hidden as soon as none will.
  ql::GameObject& cover = ql::ui::createCanvas(scene, kHomeAdCoverObject, 10);
  ql::ui::createPanel(cover, "Cover", ql::Color(0, 0, 0, 0));

  ql::GameObject& popupCanvas = ql::ui::createCanvas(scene, "PopupCanvas", 20);
  popupCanvas.addComponent<PopupView>();
  // The native pop-up's shade; the dialog itself is drawn above it by the dialog presenter.
  ql::GameObject& popup = ql::ui::createPanel(popupCanvas, "NativePopup", ql::Color(0, 0, 0, 0.35f));
  popup.setActive(false);

  // ---- the controller's fields
  controller.admanager = adManagerTemplate();
  controller.fbnativemedium = nativeMedium;
  controller.fbnativesmall = nativeSmall;
  controller.LoadingBar = bar;
  controller.GifHandlerObj = gifHandler;
  controller.disclamerText = disclaimer;
  controller.NativePopup = popup;
  controller.panelNative = panelNative;
  controller.panelhomead = cover;
  controller.fbDisable = fbDisable;
  controller.adtext = ql::Ref<ql::Text>(adtext.getComponent<ql::Text>());
  controller.load_Text = ql::Ref<ql::Text>(words.getComponent<ql::Text>());
}

}  // namespace quillon
