// Placeholder of FullInster_ImageController, the full-screen house interstitial view: only its two static flags, until the view itself lands.
#pragma once

#include "platform/engine.h"

class FullInster_ImageController : public ql::Behaviour {
 public:
  static bool isLoadingScene;   // the interstitial is shown over the start-up or loading flow
  static bool HomeadIsShowing;  // the interstitial image is on screen
};
