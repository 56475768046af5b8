// GameManager's flow: statement, play, pause, failure, success and the panels' scene loads.
#include "gameplay/missions/game_manager.h"

#include <fmt/format.h>

#include "common/game_keys.h"
#include "gameplay/missions/objectives_handler.h"
#include "platform/input.h"
#include "platform/log.h"
#include "sdk/ad_service.h"
#include "startup/custom_analytics.h"

namespace quillon {

ql::Instance<GameManager> GameManager::instance;

namespace {
using Moment = quillon::sdk::AdService::Moment;

void setActive(const ql::Ref<ql::GameObject>& object, bool on) {
  if (ql::GameObject* o = object.get()) o->setActive(on);
}

void play(const ql::Ref<ql::AudioSource>& source) {
  if (ql::AudioSource* s = source.get()) s->play();
}

quillon::sdk::AdService& ads() { return quillon::sdk::adService(); }
}  // namespace

void GameManager::awake() {
  bind("MissionStatment", &GameManager::MissionStatment);
  bind("StartGamePlay", &GameManager::StartGamePlay);
  bind("DisableUI", &GameManager::DisableUI);
  bind("ShowInGameUI", &GameManager::ShowInGameUI);
  bind("OnClickPause", &GameManager::OnClickPause);
  bind("OnResume", &GameManager::OnResume);
  bind("OnFailAfter", &GameManager::OnFailAfter);
  bind("OnFailed", &GameManager::OnFailed);
  bind("OnSucessAfter", &GameManager::OnSucessAfter);
  bind("OnSucess", &GameManager::OnSucess);
  bind("StopTheTimeAfter", &GameManager::StopTheTimeAfter);
  bind("OnMainMenu", &GameManager::OnMainMenu);
  bind("OnRestart", &GameManager::OnRestart);
  bind("OnNext", &GameManager::OnNext);
}

void GameManager::start() {
  instance = this;
  invoke("MissionStatment", kStatementDelay);
}

void GameManager::update() {
  // The keyboard's start key is a shortcut for the statement panel's start button, so it acts
  // only while that panel shows: before the statement it would start play that the statement
  // then freezes again (and its button would spawn the first objective a second time); held
  // over frames or pressed during a pause it would restart the mission.
  if (ql::Input::getKey(ql::KeyCode::V))
    if (const ql::GameObject* panel = Missionpanel.get(); panel && panel->activeInHierarchy()) StartGamePlay();
  if (ql::Text* text = EnimyLeftText.get())
    if (ObjectivesHandler* handler = ObjectivesHandler::instance.get())
      text->text = fmt::format("{}/{}", handler->TotalEnemies, handler->TotalEnemies - handler->enemies);
}

// ---------------------------------------------------------------------------------------------
// Small steps

void GameManager::setMusicMuted(bool muted) {
  if (ql::AudioSource* music = Music.get()) music->mute = muted;
}

void GameManager::freeze() { engine().setTimeScale(0); }
void GameManager::unfreeze() { engine().setTimeScale(1); }

void GameManager::oneShot(const ql::AudioClipPtr& clip) {
  if (!clip) return;
  if (auto* source = getComponent<ql::AudioSource>()) source->playOneShot(clip);
}

std::string GameManager::levelNumber() { return std::to_string(Progress::currentLevel()); }

void GameManager::DisableUI() {
  setActive(InGameUI, false);
  if (ql::Canvas* controls = Controls.get()) controls->setEnabled(false);
}

void GameManager::ShowInGameUI() {
  setActive(InGameUI, true);
  if (ql::Canvas* controls = Controls.get()) controls->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Statement and play

void GameManager::MissionStatment() {
  if (ql::Text* text = Statment.get())
    if (ObjectivesHandler* handler = ObjectivesHandler::instance.get())
      text->text = handler->GetStatment(Progress::currentLevel());
  setMusicMuted(true);
  freeze();
  setActive(Missionpanel, true);
}

void GameManager::StartGamePlay() {
  playStarted_ = true;
  setActive(Missionpanel, false);
  if (ObjectivesHandler* handler = ObjectivesHandler::instance.get()) handler->InitMission(Progress::currentLevel());
  ShowInGameUI();
  unfreeze();
  setMusicMuted(false);
}

// ---------------------------------------------------------------------------------------------
// Pause

void GameManager::OnClickPause() {
  setMusicMuted(true);
  play(BtnSource);
  freeze();
  DisableUI();
  setActive(Pausedpanel, true);
  CustomAnalytics::logLevelStarted("Pausepanel", levelNumber());
  ads().showInterstitial(Moment::Pause);
  oneShot(BtnClip);
}

void GameManager::OnResume() {
  setMusicMuted(false);
  unfreeze();
  ShowInGameUI();
  setActive(Pausedpanel, false);
  CustomAnalytics::logLevelStarted("Pausepanel", levelNumber());
  ads().hideBigBanner();
  ads().showSmartBanner();
}

// ---------------------------------------------------------------------------------------------
// Failure and success

void GameManager::OnFailAfter(float time_) { invoke("OnFailed", time_); }

void GameManager::OnFailed() {
  setMusicMuted(true);
  play(OnFailSource);
  DisableUI();
  setActive(Failedpanel, true);
  CustomAnalytics::logLevelFailed("Fail", levelNumber());
  ads().showInterstitial(Moment::MissionEnd);
  oneShot(OnFailClip);
  freeze();
}

void GameManager::OnSucessAfter(float time_) { invoke("OnSucess", time_); }

void GameManager::OnSucess() {
  setMusicMuted(true);
  play(OnSucessSource);
  // Without a mission list there is no next level to pick: advancing would store level 0 and
  // send the player back to the first mission, so the stored keys stay as they are.
  const ObjectivesHandler* handler = ObjectivesHandler::instance.get();
  const int missions = handler ? static_cast<int>(handler->AllMissions.size()) : 0;
  if (missions > 0) Progress::advanceAfterSuccess(missions);
  else
    ql::log::warning(handler ? "GameManager: no missions, the stored level stays"
                             : "GameManager: no objectives handler, the stored level stays");
  freeze();
  DisableUI();
  setActive(Sucesspanel, true);
  CustomAnalytics::logLevelCompleted("Success", levelNumber());
  ads().showInterstitial(Moment::MissionEnd);
  oneShot(OnSucessClip);
}

void GameManager::StopTheTimeAfter() {
  setMusicMuted(true);
  freeze();
}

// ---------------------------------------------------------------------------------------------
// Leaving the scene

void GameManager::leaving(int buildIndex) {
  setMusicMuted(true);
  unfreeze();
  engine().loadScene(buildIndex);
  CustomAnalytics::logLevelStarted("Pausepanel", levelNumber());
  ads().hideBigBanner();
}

void GameManager::OnMainMenu() { leaving(quillon::kMainMenuScene); }

void GameManager::OnRestart() { leaving(engine().activeSceneIndex()); }

void GameManager::OnNext() {
  const int current = engine().activeSceneIndex();
  leaving(OneSceneGame ? current : current + 1);
}

}  // namespace quillon
