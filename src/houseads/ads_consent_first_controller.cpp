// AdsConsentFirstController: the consent check of scene 0, its image loads and its buttons.
#include "houseads/ads_consent_first_controller.h"

#include "common/game_keys.h"
#include "houseads/consent_store.h"
#include "houseads/panel_image.h"
#include "platform/runtime.h"
#include "sdk/state.h"

namespace quillon {

int& AdsConsentFirstController::firstcount = quillon::sdk::stateStorage().houseAds.firstcount;

namespace {
void setActive(const ql::Ref<ql::GameObject>& panel, bool on) {
  if (ql::GameObject* p = panel.get()) p->setActive(on);
}
}  // namespace

void AdsConsentFirstController::awake() {
  bind("On_tickbutton", &AdsConsentFirstController::On_tickbutton);
  bind("On_Untickbutton", &AdsConsentFirstController::On_Untickbutton);
  bind("On_consentokbutton", &AdsConsentFirstController::On_consentokbutton);
  bind("On_consentokMainbutton", &AdsConsentFirstController::On_consentokMainbutton);
  bind("On_withdraw", &AdsConsentFirstController::On_withdraw);
}

void AdsConsentFirstController::start() {
  if (!firstRunScreen) return;
  if (firstcount == 0) {
    firstcount = 1;
    if (ConsentStore::consentAd() != 0) engine().loadScene(quillon::kStartupScene);
  }
  imagePath1 = PanelImage::imageAddress("ConsentS1.jpg");
  imagePath2 = PanelImage::imageAddress("ConsentS2.jpg");
  // The unticked panel comes up once its picture load has ended, shown or not: a missing
  // picture must not leave a first start on a blank screen with no tick box to press.
  ql::Ref<ql::GameObject> untick = consentad_untickpanel;
  startRoutine(PanelImage::load(*imagePath1, untick, {}, [untick](bool) {
    if (ConsentStore::consentAd() == 0) setActive(untick, true);
  }));
  startRoutine(PanelImage::load(*imagePath2, consenttad_tickpanel, {}));
}

void AdsConsentFirstController::On_tickbutton() {
  setActive(consenttad_tickpanel, true);
  setActive(consentad_untickpanel, false);
}

void AdsConsentFirstController::On_Untickbutton() {
  setActive(consentad_untickpanel, true);
  setActive(consenttad_tickpanel, false);
}

void AdsConsentFirstController::On_consentokbutton() {
  ConsentStore::store(1);
  engine().loadScene(quillon::kStartupScene);
}

void AdsConsentFirstController::On_consentokMainbutton() {
  ConsentStore::store(1);
  ConsentStore::report("Main Menu Consent Check");
}

void AdsConsentFirstController::On_withdraw() {
  ConsentStore::store(0);
  ConsentStore::report("Main Menu Consent UnCheck");
}

}  // namespace quillon
