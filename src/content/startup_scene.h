// The start-up scene (build index 1): its builder and the loading bar's animator.
#pragma once

#include <string_view>

#include "platform/engine.h"
#include "platform/ui.h"
#include "launch/quillonlocal.h"

namespace ql {
class Scene;
}

namespace quillon {

// The loading bar's animation: the fill sweeps from empty to full and starts again, one sweep
// per second at a "Barspeed" of 1 (scaled game time, as an animator runs).
class LoadingBarAnimator : public ql::Behaviour, public AnimatorParameters {
 public:
  ql::Ref<ql::UiImage> fill;  // a Filled image

  void setFloat(std::string_view name, float value) override;
  float getFloat(std::string_view name) const override;
  void update() override;

 private:
  float barspeed_ = 0;
};

// Names of the scene's objects (the controller's fields point at them; tests find them by name).
inline constexpr const char* kStartupControllerObject = "Main Camera";
inline constexpr const char* kLoadingBarObject = "LoadingBar";
inline constexpr const char* kLoadingTextObject = "LoadingText";
inline constexpr const char* kDisclaimerObject = "Disclaimer";
inline constexpr const char* kHomeAdCoverObject = "PanelHomeAd";

void buildStartupScene(ql::Scene& scene);

}  // namespace quillon
