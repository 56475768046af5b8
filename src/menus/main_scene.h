// MainScene: the main menu's controller. Panel switches, store links, analytics of its buttons,
// the exit dialog with the exit interstitial, and the loads of the gameplay scene.
#pragma once

#include "platform/engine.h"
#include "platform/runtime.h"

namespace quillon {

class MainScene : public ql::Behaviour {
 public:
  // The live controller, published when it is created.
  static ql::Instance<MainScene> instance;
  static bool adsalternative;  // not used

  // Game seconds OnOK waits behind the loading overlay before the gameplay scene loads.
  static constexpr double kPlayDelay = 8.0;

  // ---- objects of the menu scene
  ql::Ref<ql::GameObject> loading;  // loading overlay (optional)
  ql::Ref<ql::GameObject> PlayPanel;
  ql::Ref<ql::GameObject> ExitPanel;
  ql::Ref<ql::GameObject> MainMenuPanel;
  ql::Ref<ql::GameObject> LevelSelection;  // the level selection panel
  ql::Ref<ql::GameObject> PrivacySubPanel;
  ql::Ref<ql::GameObject> ContinueBtn;  // not used by the code
  ql::Ref<ql::GameObject> Playbtn;
  ql::Ref<ql::GameObject> RateBtn;
  ql::Ref<ql::GameObject> Morebtn;
  ql::Ref<ql::GameObject> ExitBtn;
  ql::Ref<ql::GameObject> PrivacyBtn;

  void awake() override;

  // ---- handlers bound to the buttons by name (each "click" plays ButtonClickSound)
  void OnPlayButtonClicked();
  void ChangePlayer();
  void OnBackToMain();
  void OnBackToSelection();
  void OnOkay();
  void OnOK();
  void LoadTheScene();
  void startScene();
  void OnClickContinue();
  void OnClickNewGame();
  void OnReset();
  void OnRateButtonClicked();
  void OnMoreButtonClicked();
  void OnClickPrivacy();
  void OnClickCross();
  void OnExit();
  void Quitadd();
  void OnClickYes();
  void OnClickNo();
  void Noadd();
  void PlayBtnStat();
  void PlayerBackBtn();

 private:
  // Plays the audio source of the scene object "ButtonClickSound", when there is one.
  void click();
  void showLoading();
};

}  // namespace quillon
