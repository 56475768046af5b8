// Placeholder of PopupView, the pop-up controller: its published instance stays empty, so reaching it throws until the controller itself lands.
#pragma once

#include "platform/engine.h"
#include "platform/runtime.h"

class PopupView : public ql::Behaviour {
 public:
  static ql::Instance<PopupView> PopupView_ins;
  void OnDialogPopUp() {}
  void FullScreenAd() {}
  void HomeAd() {}
};
