// Privacy_PolicyUIText: the privacy text in the labels, and the privacy screen's banner calls.
#include "houseads/privacy_policy_ui_text.h"

#include "ads/ad_guard.h"
#include "ads/ads_main_manager_controller.h"
#include "common/game_keys.h"
#include "houseads/consent_store.h"
#include "houseads/panel_image.h"
#include "platform/android.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/web.h"
#include "sdk/state.h"

namespace quillon {

// Puts the decrypted privacy text into the screen's labels and asks the mediation manager to load
// or hide a banner when the screen ends or is opened. The text and the check flag live in shared
// state, so a later instance shows the stored text instead of loading it again. On Android the
// text arrives through a request and the labels are filled in its callback; elsewhere it is read
// from disk within start.
std::string& Privacy_PolicyUIText::result = quillon::sdk::stateStorage().houseAds.privacyResult;
bool& Privacy_PolicyUIText::check = quillon::sdk::stateStorage().houseAds.privacyChecked;

void Privacy_PolicyUIText::awake() {
  bind("PrivacyEnd", &Privacy_PolicyUIText::PrivacyEnd);
  bind("OnPrivacyClick", &Privacy_PolicyUIText::OnPrivacyClick);
}

void Privacy_PolicyUIText::start() {
  if (gameObject().scene() && gameObject().scene()->buildIndex() == quillon::kConsentScene) {
    // In the consent scene a text already loaded, or a non-zero consentAd, means nothing is done,
    // not even filling the labels.
    if (check || ConsentStore::consentAd() != 0) return;
    // Set before loading, so an instance that starts while the request is still pending does not
    // send another.
    check = true;
    loadText();
    return;
  }
  if (check) {
    showResult();
    return;
  }
  check = true;
  loadText();
}

void Privacy_PolicyUIText::showResult() {
  for (const ql::Ref<ql::Text>& label : privacyUI)
    if (ql::Text* t = label.get()) t->text = result;
}

void Privacy_PolicyUIText::loadText() {
  filePath = PanelImage::streamingPath("UserContent.txt");
  if (ql::android::isAndroid()) {
    const std::shared_ptr<ql::WebRequest> request = ql::webGet(filePath, ql::WebOptions::document());
    request->onComplete([self = ql::Ref<Privacy_PolicyUIText>(this)](const ql::WebResult& answer) {
      if (!answer.error.empty()) {
        ql::print("filenotfound" + answer.error);
        return;
      }
      if (auto text = PanelImage::decryptPrivacyText(answer.body)) {
        result = *text;
        // The text is stored even if this component has gone by now; only the labels need it
        // alive.
        if (self) self->showResult();
      }
    });
    return;
  }
  // A missing or undecryptable file leaves the labels as they are.
  if (auto text = PanelImage::readPrivacyText()) {
    result = *text;
    showResult();
  }
}

void Privacy_PolicyUIText::PrivacyEnd() {
  ql::print("PrivacyEnd");
  adGuard([] { AdsMainManagerController::instance->Load_Banner_Ad(); });
}

void Privacy_PolicyUIText::OnPrivacyClick() {
  ql::print("cliked");
  adGuard([] {
    AdsMainManagerController::instance->hide_Banner();
    AdsMainManagerController::instance->hide_Banner();
  });
}

}  // namespace quillon
