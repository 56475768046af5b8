// AdsFB_BannerController: the Audience Network banner adapter (a 50-unit high banner at the
// bottom or top of the screen); whether it is loaded lives in the manager's is_facebookbaner.
#pragma once

#include <memory>
#include <string>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class AdsFB_BannerController : public ql::Behaviour {
 public:
  static ql::Instance<AdsFB_BannerController> instance;

  std::shared_ptr<ql::ads::fan::AdView> adView;
  bool is_fb_bannershow = false;  // the banner has been put on screen

  void awake() override;
  void start() override;
  void onDestroy() override;

  void LoadBanner();
  void loadbanner();  // LoadBanner() unless a banner is already loaded
  void showBanner();
  void DestroyBanner();

  // ---- callbacks
  void AdViewDidLoad();
  void AdViewDidFailWithError(const std::string& error);
  void AdViewWillLogImpression();
  void AdViewDidClick();
};

}  // namespace quillon
