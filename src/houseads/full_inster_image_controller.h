// FullInster_ImageController: the full-screen house interstitial view (scene 3): picks a cached
// image, shows it, opens the promoted app's store page on a tap and closes on its button.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quillon {

class FullInster_ImageController : public ql::Behaviour {
 public:
  static bool& isLoadingScene;   // the interstitial is shown over the start-up or loading flow
  static bool& HomeadIsShowing;  // the interstitial image is on screen
  static constexpr const char* fullinster_key = "%fullinster";

  std::string temp_addpackage, url;
  ql::Sprite tempaddsprite;
  ql::Ref<ql::UiImage> image;    // where the picture shows
  ql::Ref<ql::GameObject> view;  // the part scaled to 0.8 over a loading flow

  void awake() override;
  void start() override;
  void on_CloseButton();
  void on_ClickAdButton();

 private:
  ql::Routine loadImage();
  void startupFollowUp();
  void resumeNativePanel();
};

}  // namespace quillon
