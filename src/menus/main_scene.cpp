// MainScene's handlers: panels, analytics, store links, the exit dialog and the scene loads.
#include "menus/main_scene.h"

#include "ads/ad_calling_helper.h"
#include "ads/ad_guard.h"
#include "ads/ad_load_warning.h"
#include "ads/ads_main_manager_controller.h"
#include "common/game_keys.h"
#include "menus/global_scripts.h"
#include "platform/audio.h"
#include "startup/agame_utils.h"
#include "startup/custom_analytics.h"

namespace quillon {

// Controls the main menu by switching panels, reporting presses and loading the gameplay scene.
// awake publishes the instance, reads the stored level into GlobalScripts::CurrLevelIndex and
// binds the handlers by name; after that the handlers run independently and share the panel
// references and that index. Gameplay loads either at once or, from OnOK, after a delay. Ad calls
// go through adGuard so that a failing ad layer does not stop the menu.
ql::Instance<MainScene> MainScene::instance;
bool MainScene::adsalternative = false;

namespace {
const ql::StaticReset kReset([] { MainScene::adsalternative = false; });

void setActive(const ql::Ref<ql::GameObject>& object, bool on) {
  // An empty reference is skipped, so a scene without the optional loading overlay can still use
  // every handler.
  if (ql::GameObject* o = object.get()) o->setActive(on);
}
}  // namespace

void MainScene::awake() {
  instance = this;
  // Seeds the in-memory index from storage; OnClickNewGame and OnReset later overwrite it with 0.
  GlobalScripts::CurrLevelIndex = Progress::currentLevel();

  bind("OnPlayButtonClicked", &MainScene::OnPlayButtonClicked);
  bind("ChangePlayer", &MainScene::ChangePlayer);
  bind("OnBackToMain", &MainScene::OnBackToMain);
  bind("OnBackToSelection", &MainScene::OnBackToSelection);
  bind("OnOkay", &MainScene::OnOkay);
  bind("OnOK", &MainScene::OnOK);
  bind("LoadTheScene", &MainScene::LoadTheScene);
  bind("startScene", &MainScene::startScene);
  bind("OnClickContinue", &MainScene::OnClickContinue);
  bind("OnClickNewGame", &MainScene::OnClickNewGame);
  bind("OnReset", &MainScene::OnReset);
  bind("OnRateButtonClicked", &MainScene::OnRateButtonClicked);
  bind("OnMoreButtonClicked", &MainScene::OnMoreButtonClicked);
  bind("OnClickPrivacy", &MainScene::OnClickPrivacy);
  bind("OnClickCross", &MainScene::OnClickCross);
  bind("OnExit", &MainScene::OnExit);
  bind("Quitadd", &MainScene::Quitadd);
  bind("OnClickYes", &MainScene::OnClickYes);
  bind("OnClickNo", &MainScene::OnClickNo);
  bind("Noadd", &MainScene::Noadd);
  bind("PlayBtnStat", &MainScene::PlayBtnStat);
  bind("PlayerBackBtn", &MainScene::PlayerBackBtn);
}

void MainScene::click() {
  // A scene without the sound object still works; the click is only heard when it exists.
  if (ql::GameObject* sound = engine().find("ButtonClickSound"))
    if (auto* source = sound->getComponent<ql::AudioSource>()) source->play();
}

void MainScene::showLoading() { setActive(loading, true); }

void MainScene::OnPlayButtonClicked() {
  setActive(MainMenuPanel, false);
  setActive(LevelSelection, true);
  click();
}

void MainScene::ChangePlayer() {
  // Sets all three panels, not just the one being left, so the result is the same whichever was
  // open. OnBackToMain and OnBackToSelection follow the same pattern.
  setActive(MainMenuPanel, false);
  setActive(LevelSelection, false);
  setActive(PlayPanel, true);
  click();
}

void MainScene::OnBackToMain() {
  setActive(PlayPanel, false);
  setActive(LevelSelection, false);
  setActive(MainMenuPanel, true);
  click();
}

void MainScene::OnBackToSelection() {
  setActive(PlayPanel, false);
  setActive(MainMenuPanel, false);
  setActive(LevelSelection, true);
  click();
}

void MainScene::OnOkay() {
  CustomAnalytics::logLevelStarted("PlayerSelectBtn", "PlayerSelection");
  setActive(MainMenuPanel, true);
  setActive(PlayPanel, false);
  showLoading();
  click();
}

void MainScene::OnOK() {
  showLoading();
  setActive(MainMenuPanel, false);
  setActive(LevelSelection, false);
  click();
  // Deferred by name, so this string has to match the one bound in awake. With kPlayDelay at 8.0,
  // a press at game second 20 loads the scene at about 28; OnClickContinue loads without this
  // wait.
  invoke("LoadTheScene", kPlayDelay);
}

void MainScene::LoadTheScene() { engine().loadScene(quillon::kGameplayScene); }

void MainScene::startScene() { engine().loadScene(quillon::kGameplayScene); }

void MainScene::OnClickContinue() {
  showLoading();
  click();
  engine().loadScene(quillon::kGameplayScene);
}

void MainScene::OnClickNewGame() {
  showLoading();
  // The mission kept by Progress and the in-memory level index are separate values, so both go to
  // 0 before the scene loads. Without the second, CurrLevelIndex would keep what awake read, for
  // instance 4.
  Progress::setCurrentMission(0);
  GlobalScripts::CurrLevelIndex = 0;
  click();
  engine().loadScene(quillon::kGameplayScene);
}

// The same reset as OnClickNewGame, but the player stays in the menu and no scene loads.
void MainScene::OnReset() {
  Progress::setCurrentMission(0);
  GlobalScripts::CurrLevelIndex = 0;
  click();
}

void MainScene::OnRateButtonClicked() {
  CustomAnalytics::logLevelStarted("MainMenu", "RateUS");
  click();
  AGameUtils::rateUsLink();
}

void MainScene::OnMoreButtonClicked() {
  CustomAnalytics::logLevelStarted("MainMenu", "More");
  click();
  AGameUtils::moreAppsLink();
}

void MainScene::OnClickPrivacy() {
  click();
  setActive(PrivacySubPanel, true);
  // Loops over pointers so the members themselves are used, not copies. OnClickCross must list the
  // same five buttons, or one hidden here would stay hidden after the panel closes.
  for (auto* b : {&RateBtn, &Morebtn, &PrivacyBtn, &ExitBtn, &Playbtn}) setActive(*b, false);
}

void MainScene::OnClickCross() {
  click();
  setActive(PrivacySubPanel, false);
  for (auto* b : {&RateBtn, &Morebtn, &PrivacyBtn, &ExitBtn, &Playbtn}) setActive(*b, true);
}

void MainScene::OnExit() {
  // Only opens the panel. The exit ad and its event are in Quitadd, a handler bound on its own,
  // just as Noadd is separate from OnClickNo.
  setActive(ExitPanel, true);
  click();
}

void MainScene::Quitadd() {
  CustomAnalytics::logLevelStarted("OnExit", "MainMenu");
  // The ad layer may not be up (no document yet, or it failed): the menu goes on either way.
  adGuard([] { AdLoadWarning::Instance().CallAdWarning(AdsMainManagerController::AdType::EXIT); });
}

void MainScene::OnClickYes() {
  CustomAnalytics::logLevelStarted("OnExit", "Yes");
  click();
  engine().quit();
}

void MainScene::OnClickNo() {
  click();
  setActive(ExitPanel, false);
}

void MainScene::Noadd() {
  CustomAnalytics::logLevelStarted("OnExit", "No");
  // Each call has its own guard, so a failure while hiding the big banner still lets the banner
  // load be tried.
  adGuard([] { AdCallingHelper::AdCallingHelper_ins->HideBigBanner(); });
  adGuard([] { AdsMainManagerController::instance->Load_Banner_Ad(); });
}

// Reports only; the panel change for a play press is in OnPlayButtonClicked. PlayerBackBtn
// likewise leaves the panels alone.
void MainScene::PlayBtnStat() { CustomAnalytics::logLevelStarted("OnPlay", "MainMenu"); }

void MainScene::PlayerBackBtn() { CustomAnalytics::logLevelStarted("BackBtn", "PlayerSelection"); }

}  // namespace quillon
