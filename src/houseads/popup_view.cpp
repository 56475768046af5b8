// The native pop-up sequence and its dialog.
#include "houseads/popup_view.h"

#include "ads/ad_guard.h"
#include "ads/ads_main_manager_controller.h"
#include "houseads/full_inster_image_controller.h"
#include "houseads/full_inster_image_saver.h"
#include "platform/android.h"
#include "platform/web.h"
#include "sdk/state.h"
#include "startup/ad_ids.h"
#include "startup/quillon_ads.h"

namespace quillon {

// Shows a two-button native dialog during start-up and, once it is answered, moves on to the
// full-screen house ad or to the start-up controller's next ad step. OnDialogPopUp fills the
// dialog from the ad identifiers, and the answer returns through the handler registered in
// onEnable to OnDialogPopupComplete, which sets time running and schedules cross one second later.
// cross then picks the next step. The engine's time scale is shared with the rest of the game: a
// step that opens the house ad leaves it at 0, and closing the ad through OnCrossClick puts it
// back to 1.
ql::Instance<PopupView> PopupView::PopupView_ins;

namespace {
constexpr int kFullScreenHouseAdScene = 3;
}

std::string playStoreAddress(const std::string& package) {
  // Encoding keeps a character such as "&" inside the id value, where it would otherwise begin
  // another query parameter.
  return "https://play.google.com/store/apps/details?id=" + ql::android::percentEncode(package);
}

NativeDialog::NativeDialog(std::string t, std::string m) : title(std::move(t)), message(std::move(m)) {}

NativeDialog::NativeDialog(std::string t, std::string m, std::string yes, std::string no)
    : title(std::move(t)), message(std::move(m)), yesButton(std::move(yes)), noButton(std::move(no)) {}

void NativeDialog::SetUrlString(std::string u) { urlString = std::move(u); }

void NativeDialog::init() const {
  ql::android::TwoButtonDialog dialog;
  dialog.title = title;
  dialog.message = message;
  dialog.yesButton = yesButton;
  dialog.noButton = noButton;
  dialog.url = urlString;
  ql::android::showDialog(dialog);
}

void PopupView::awake() {
  bind("OnDialogPopUp", &PopupView::OnDialogPopUp);
  bind("cross", &PopupView::cross);
  bind("crossShow", &PopupView::crossShow);
  bind("HomeAd", &PopupView::HomeAd);
  bind("FullScreenAd", &PopupView::FullScreenAd);
  bind("OnImageClick", &PopupView::OnImageClick);
  bind("OnCrossClick", &PopupView::OnCrossClick);
}

void PopupView::start() {
  PopupView_ins = this;
  ql::print("Native Start");
}

void PopupView::onEnable() {
  ql::print("Native Enabled");
  ql::Ref<PopupView> self(this);
  // The handler holds a Ref and tests it when called, so an answer that finds no component left is
  // dropped.
  handler_ = ql::android::addDialogHandler([self](ql::android::DialogState state) {
    if (PopupView* view = self.get()) view->OnDialogPopupComplete(state);
  });
}

void PopupView::onDisable() {
  // Zero means nothing is registered, so a repeated disable does not remove a handler twice.
  if (handler_) ql::android::removeDialogHandler(handler_);
  handler_ = 0;
}

// The identifier texts may be absent; the dialog then shows empty parts, as configured.
void PopupView::OnDialogPopUp() {
  const bool local = QuillonAds::NativeLocalFlag;
  // The local flag switches only the game name and the package; title and body text are shared.
  // Body "Play" with name "Chess" gives "Play Chess", and with both absent the message is a single
  // space.
  const std::string title = AdIDs::NativeTitle.value_or("");
  const std::string message = AdIDs::NativeBodyText.value_or("") + " " +
                              (local ? AdIDs::LocalNativeGameName : AdIDs::NativeGameName).value_or("");
  const std::string package = (local ? AdIDs::LocalNativeURL : AdIDs::NativeURL).value_or("");
  NativeDialog dialog(title, message);
  dialog.SetUrlString(playStoreAddress(package));
  dialog.init();
}

void PopupView::OnDialogPopupComplete(ql::android::DialogState state) {
  ql::print(state == ql::android::DialogState::OK ? "OK button pressed" : "Cancel button pressed");
  // Both answers take the same path, since the state is only logged. The guard keeps a failure to
  // hide the pop-up from skipping the time scale reset and the scheduled cross below.
  adGuard([] {
    quillon::sdk::StartupControls& startup = quillon::sdk::startupController();
    startup.hideNativePopup();
    startup.hideHomeAdCover();
  });
  engine().setTimeScale(1);
  invoke("cross", 1);
}

void PopupView::cross() {
  adGuard([&] {
    if (QuillonAds::AD_FullScreenHomeFlag && FuLLInster_ImageSaver::instance->is_firstAvailable) {
      engine().setTimeScale(1);
      // FullAd in Quillonlocal requires this flag, so clearing it keeps the splash chain from
      // opening the house ad a second time.
      quillon::sdk::state().startup.admanagercreated = false;
      FullInster_ImageController::isLoadingScene = true;
      FullScreenAd();
      engine().setTimeScale(0);
    } else {
      engine().setTimeScale(1);
      if (!QuillonAds::AD_DisableStartApp) {
        quillon::sdk::startupController().showStartApp();
      } else {
        quillon::sdk::state().startup.ShowstartAppFlag = "no";
        quillon::sdk::startupController().showNativePanel();
      }
    }
  });
}

void PopupView::crossShow() { invoke("cross", 2); }

void PopupView::HomeAd() {
  FullScreenAd();
  ql::print(" homead true");
  engine().setTimeScale(0);
}

void PopupView::FullScreenAd() {
  AdsMainManagerController::reportAdEvent("ADShow fullscreen");
  // Additive loading keeps the current scene and its objects alive underneath the ad.
  engine().loadSceneAdditive(kFullScreenHouseAdScene);
}

void PopupView::OnImageClick() { ql::openUrl("market://details?id=" + AdIDs::NativeURL.value_or("")); }

void PopupView::OnCrossClick() {
  // Quillonlocal::loadstart_upads returns at once while this flag is false, so setting it lets the
  // ad layer start again.
  quillon::sdk::state().startup.fourthcheck = true;
  engine().setTimeScale(1);
}

}  // namespace quillon
