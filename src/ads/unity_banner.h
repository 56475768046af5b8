// UnityBanner: the Unity Ads banner adapter (placement "banner"): load, show once ready, hide.
#pragma once

#include <string>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class UnityBanner : public ql::Behaviour {
 public:
  static ql::Instance<UnityBanner> BannerAds_ins;

  bool unitybannershow = false;  // true from a show request until a hide

  void start() override;

  void LoadBanner();
  void ShowUnityBanner();
  void HideBanner();

  // Waits 0.5 s of game time between looks until "banner" is ready, then shows it.
  ql::Routine ShowBannerWhenReady();

  // ---- callbacks
  void OnBannerShow();
  void OnBannerHide();
  void OnLoad();
  void OnLoadError(const std::string& message);
};

}  // namespace quillon
