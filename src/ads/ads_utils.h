// AdsUtils: the configured positions of the small banners and of the big banner.
#pragma once

#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class AdsUtils : public ql::Behaviour {
 public:
  enum class BannerPosition { BOTTOM = 0, TOP = 1 };
  enum class BIGBannerPosition { LEFT = 0, RIGHT = 1 };

  // The live holder, published when it starts. The banner adapters read it at each request or
  // show, so it lives on the ad manager object, which survives scene loads.
  static ql::Instance<AdsUtils> instance;

  BannerPosition GameBannerPositionObj = BannerPosition::BOTTOM;
  BIGBannerPosition GameBIGBannerPositionObj = BIGBannerPosition::LEFT;

  void start() override;
};

}  // namespace quillon
