// PopupView (the start-up's native pop-up sequence: dialog, answer, then the house interstitial or
// the start-up controller's next ad step) and NativeDialog, the two-button dialog it shows through
// the Android dialog plug-in.
#pragma once

#include <string>

#include "platform/android.h"
#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class NativeDialog {
 public:
  NativeDialog(std::string title, std::string message);
  NativeDialog(std::string title, std::string message, std::string yesButtonText, std::string noButtonText);
  void SetUrlString(std::string urlString);
  // Shows the dialog through the plug-in.
  void init() const;

  std::string title, message;
  std::string yesButton = "Ok";
  std::string noButton = "Cancel";
  std::string urlString;
};

class PopupView : public ql::Behaviour {
 public:
  static ql::Instance<PopupView> PopupView_ins;

  void awake() override;
  void start() override;
  void onEnable() override;
  void onDisable() override;

  void OnDialogPopUp();
  void OnDialogPopupComplete(ql::android::DialogState state);
  void cross();
  void crossShow();
  void HomeAd();
  void FullScreenAd();
  void OnImageClick();
  void OnCrossClick();
  void OnRateUSPopupComplete(ql::android::DialogState) {}
  void OnMessagePopupComplete(ql::android::DialogState) {}
  void OnRatePopUp() {}
  void OnMessagePopUp() {}

 private:
  int handler_ = 0;
};

// The Google Play app-details address of a package.
std::string playStoreAddress(const std::string& package);

}  // namespace quillon
