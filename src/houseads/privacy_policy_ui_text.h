// Privacy_PolicyUIText: puts the decrypted privacy-policy text into the privacy screen's labels
// (read at most once per run of the app) and handles the privacy screen's open and end.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quillon {

class Privacy_PolicyUIText : public ql::Behaviour {
 public:
  std::vector<ql::Ref<ql::Text>> privacyUI;
  std::string filePath;

  static std::string& result;  // the decrypted text
  static bool& check;          // the text has been loaded once in this run of the app

  void awake() override;
  void start() override;
  // Logs "PrivacyEnd" and asks the mediation manager for a banner.
  void PrivacyEnd();
  // Logs "cliked" and hides the mediation manager's banner.
  void OnPrivacyClick();

 private:
  void loadText();
  void showResult();
};

}  // namespace quillon
