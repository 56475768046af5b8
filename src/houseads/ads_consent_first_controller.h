// AdsConsentFirstController: the first-run consent screen of scene 0 (unticked and ticked
// panels, tick box, OK) and the accept and withdraw buttons of the privacy settings.
#pragma once

#include <optional>
#include <string>

#include "platform/engine.h"

namespace quillon {

class AdsConsentFirstController : public ql::Behaviour {
 public:
  ql::Ref<ql::GameObject> consentad_untickpanel;  // unticked state, with its UI image
  ql::Ref<ql::GameObject> consenttad_tickpanel;   // ticked state, with its UI image
  std::optional<std::string> imagePath1, imagePath2;
  // false on a copy that only serves the privacy settings' accept and withdraw buttons: its
  // start neither checks the stored answer nor loads the consent pictures.
  bool firstRunScreen = true;

  // 0 until the first scene has run its check once in this run of the app.
  static int& firstcount;

  void awake() override;
  // Goes on to the start-up scene at once when consent was given before; always starts both
  // image loads.
  void start() override;

  void On_tickbutton();
  void On_Untickbutton();
  // Stores "ConsentAd" = 1 and loads the start-up scene.
  void On_consentokbutton();
  // Stores "ConsentAd" = 1 and reports "Main Menu Consent Check".
  void On_consentokMainbutton();
  // Stores "ConsentAd" = 0 and reports "Main Menu Consent UnCheck".
  void On_withdraw();
};

}  // namespace quillon
