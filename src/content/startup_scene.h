// The start-up scene (build index 1): its builder and the loading bar's animator.
#pragma once

#include <string>
#include <string_view>

#include "launch/quillonlocal.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace ql {
class Scene;
}

namespace quillon {

// The loading bar's animation (scaled game time, as an animator runs). The fill grows toward full
// and never goes back: each second it closes 1 - e^(-kApproach x "Barspeed") of what is left, so
// at the first speed (0.2) it stands near 90% after 25 s, at 10 it is full within a second and at
// 30 at once. Like an animation event, eventName is sent to eventTarget once the animation has
// run eventAt seconds.
class LoadingBarAnimator : public ql::Behaviour, public AnimatorParameters {
 public:
  static constexpr float kApproach = 0.45f;
  static constexpr float kSecondSplashAt = 4.0f;
  ql::Ref<ql::UiImage> fill;  // a Filled image
  ql::Ref<ql::GameObject> eventTarget;
  std::string eventName;
  float eventAt = 0;

  void setFloat(std::string_view name, float value) override;
  float getFloat(std::string_view name) const override;
  void update() override;

 private:
  float barspeed_ = 0;
  float elapsed_ = 0;
  bool eventSent_ = false;
};

// Names of the scene's objects (the controller's fields point at them; tests find them by name).
inline constexpr const char* kStartupControllerObject = "Main Camera";
inline constexpr const char* kLoadingBarObject = "LoadingBar";
inline constexpr const char* kLoadingTextObject = "LoadingText";
inline constexpr const char* kDisclaimerObject = "Disclaimer";
inline constexpr const char* kHomeAdCoverObject = "PanelHomeAd";

void buildStartupScene(ql::Scene& scene);

}  // namespace quillon
