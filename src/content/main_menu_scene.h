// The main menu scene (build index 4): the main panel, level grid, play panel, exit dialog,
// privacy sub-panel, the welcome, rate and daily-reward panels and the loading overlay, laid out
// for 1280x720, every button wired by name to its handler.
#pragma once

#include <vector>

#include "platform/engine.h"

namespace ql {
class Scene;
class Text;
class UiImage;
}  // namespace ql

namespace quillon {

// Names of objects that are not named after a field (the rest carry their field's name:
// MainMenuPanel, Playbtn, PlayPanel, ExitPanel, Level0 ... and so on).
inline constexpr const char* kMainSceneObject = "MainScene";
inline constexpr const char* kMainMenuObject = "MainMenu";
inline constexpr const char* kWelcomeRewardObject = "WelcomeReward";
inline constexpr const char* kPlayOkButton = "OK";
inline constexpr const char* kPlayBackButton = "BackToSelection";
inline constexpr const char* kExitYesButton = "YesBtn";
inline constexpr const char* kExitNoButton = "NoBtn";
inline constexpr const char* kPrivacyCrossButton = "CrossBtn";
inline constexpr const char* kWelcomeOkButton = "WelcomeOK";
inline constexpr const char* kRateNowButton = "RateNowBtn";
inline constexpr const char* kRateLaterButton = "LaterBtn";
// Where the menu's ad placement object goes (it arrives with the placement objects).
inline constexpr const char* kMenuAdPlacementObject = "MainMenuAdPlacement";

// Shows a panel or hides it from a button (a scene's plain "set active" wiring): operations
// "Show" and "Hide" on the object it sits on.
class PanelSwitch : public ql::Behaviour {
 public:
  void awake() override;
};

// Closes the panel it sits on when one of the others opens (a dialog that must not stay open
// behind the level selection or the exit dialog).
class CloseWhenOthersOpen : public ql::Behaviour {
 public:
  std::vector<ql::Ref<ql::GameObject>> others;
  void lateUpdate() override;
};

// The play panel's caption: "Level N" for the stored "CurrentLevel" each time it is shown.
class PlayPanelCaption : public ql::Behaviour {
 public:
  ql::Ref<ql::Text> caption;
  void onEnable() override;
};

// The loading overlay's bar: fills over the wait before the gameplay scene (game time).
class LoadingOverlayBar : public ql::Behaviour {
 public:
  ql::Ref<ql::UiImage> fill;
  double seconds = 8.0;
  void onEnable() override;
  void update() override;
};

void buildMainMenuScene(ql::Scene& scene);

}  // namespace quillon
