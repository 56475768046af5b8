// The full-screen house interstitial view.
#include "houseads/full_inster_image_controller.h"

#include "ads/ad_calling_helper.h"
#include "ads/ad_guard.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "houseads/full_inster_image_saver.h"
#include "houseads/native_ad_test.h"
#include "houseads/promo_cache.h"
#include "platform/web.h"
#include "sdk/state.h"
#include "startup/quillon_ads.h"

namespace quillon {

// Runs the full-screen view from scene start until a button unloads it. start() hides the banners,
// sets the scale and picks an entry, but only once FuLLInster_ImageSaver reports the first picture
// on disk; loadImage() then takes the picture from the cache or downloads it. Both buttons reset
// HomeadIsShowing, go on to the start-up ads and unload the scene last. The two static flags are
// references into the shared state storage, so a write here shows to every reader of that storage.
bool& FullInster_ImageController::isLoadingScene = quillon::sdk::stateStorage().houseAds.isLoadingScene;
bool& FullInster_ImageController::HomeadIsShowing = quillon::sdk::stateStorage().houseAds.HomeadIsShowing;

namespace {
constexpr int kFullScreenHouseAdScene = 3;
}  // namespace

void FullInster_ImageController::awake() {
  bind("on_CloseButton", &FullInster_ImageController::on_CloseButton);
  bind("on_ClickAdButton", &FullInster_ImageController::on_ClickAdButton);
}

void FullInster_ImageController::start() {
  adGuard([&] {
    // Cleared before anything else, so a start that picks no entry does not keep the package of an
    // earlier pick.
    temp_addpackage.clear();
    if (AdsManagerMainMenu::IsBigBannerShowing) AdsManagerMainMenu::instance->hide_Big_banner();
    AdsMainManagerController::instance->hide_Banner();
  });
  ql::Transform& scaled = view ? view->transform() : transform();
  if (isLoadingScene) {
    scaled.localScale = glm::vec3(0.8f);
    // One start uses the flag up: the next is drawn at full size unless the flag is set again.
    isLoadingScene = false;
  } else {
    scaled.localScale = glm::vec3(1.0f);
  }
  adGuard([&] {
    FuLLInster_ImageSaver& saver = *FuLLInster_ImageSaver::instance;
    if (!saver.is_firstAvailable) return;
    const auto& list = QuillonAds::arlistfullinster;
    if (list.empty()) return;
    // Until the pre-fetch has gone through the list, only entry 0 is known to be on disk, so it is
    // taken. Afterwards the pick is random: with five entries, an index from 0 to 4.
    const std::size_t pick =
        !saver.is_iterationdone ? 0 : static_cast<std::size_t>(ql::random().range(0, static_cast<int>(list.size())));
    url = list[pick];
    temp_addpackage = QuillonAds::GetProductName(url).value_or(url);
    startRoutine(loadImage());
  });
}

ql::Routine FullInster_ImageController::loadImage() {
  const auto path = promo::cacheFile(temp_addpackage, std::string(fullinster_key) + ".png");
  // A package that gives no cache path ends the load here, with no download and HomeadIsShowing
  // untouched.
  if (!path) co_return;
  std::string bytes;
  if (ql::fileExists(*path)) {
    HomeadIsShowing = true;
    ql::readFile(*path, bytes);
  } else {
    auto request = ql::webGetFromDocument(url);
    const ql::WebResult& result = co_await ql::WaitForRequest(request);
    if (!result.ok()) {
      ql::print("this run");
      gameObject().setActive(false);
      co_return;
    }
    HomeadIsShowing = true;
    bytes = result.body;
    std::string error;
    // A failed write costs only the cached copy; the bytes in memory are still shown.
    if (!ql::writeFile(*path, bytes, &error)) ql::log::warning("full-screen image not stored: " + error);
  }
  std::string error;
  ql::TexturePtr texture = ql::Texture::fromBytes(bytes, &error);
  if (!texture) {
    ql::log::warning("full-screen image " + *path + ": " + error);
    co_return;
  }
  tempaddsprite = ql::Sprite::create(texture, {0.5f, 0.5f}, 128.0f);
  if (ql::UiImage* ui = image.get()) {
    ui->setEnabled(true);
    ui->sprite = tempaddsprite;
    ui->color = ql::Color::white();
  }
}

void FullInster_ImageController::startupFollowUp() {
  adGuard([] {
    // StartAppCalled lets the StartApp branch run once: the first call sets it and schedules that
    // ad. Later calls, or a disabled StartApp, go to the native panel unless fbNativeCalled is
    // set.
    if (QuillonAds::AD_DisableStartApp || quillon::sdk::state().startup.StartAppCalled) {
      if (!quillon::sdk::state().startup.fbNativeCalled) quillon::sdk::startupController().showNativePanel();
    } else {
      quillon::sdk::state().startup.StartAppCalled = true;
      quillon::sdk::startupController().showStartAppSoon();
    }
  });
}

void FullInster_ImageController::resumeNativePanel() {
  adGuard([] {
    if (NativeAdTest::nativeShowing && AdCallingHelper::PanelActivate) NativeAdTest::native_ins->showfbNative();
  });
}

void FullInster_ImageController::on_CloseButton() {
  engine().setTimeScale(1);
  HomeadIsShowing = false;
  startupFollowUp();
  resumeNativePanel();
  quillon::sdk::state().startup.ShowstartAppFlag = "yes";
  AdsMainManagerController::raise_fullinster_crossbtn_Event();
  adGuard([] {
    // Counterpart of the hide in start(): the big banner returns only if its flag is set and the
    // panel is active.
    if (AdsManagerMainMenu::IsBigBannerShowing && AdCallingHelper::PanelActivate)
      AdsManagerMainMenu::instance->show_Big_banner();
  });
  engine().unloadScene(kFullScreenHouseAdScene);
}

// Does the same follow-up as the close button but raises no cross-button event. temp_addpackage,
// set by start(), names the store page.
void FullInster_ImageController::on_ClickAdButton() {
  startupFollowUp();
  quillon::sdk::state().startup.ShowstartAppFlag = "yes";
  HomeadIsShowing = false;
  resumeNativePanel();
  engine().setTimeScale(1);
  ql::openUrl("market://details?id=" + temp_addpackage);
  adGuard([] {
    if (AdsManagerMainMenu::IsBigBannerShowing && AdCallingHelper::PanelActivate)
      AdsManagerMainMenu::instance->show_Big_banner();
  });
  engine().unloadScene(kFullScreenHouseAdScene);
}

}  // namespace quillon
