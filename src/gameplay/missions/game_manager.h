// GameManager: the flow of one mission scene. The statement 2 s after the scene opens, play,
// pause and resume, failure and success after their delays, the level keys on success, the
// level analytics events, the interstitials of the pause, failure and success points, the
// music's mute, the enemy counter and the scene loads of the panels' buttons.
#pragma once

#include <string>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/runtime.h"
#include "platform/ui.h"

namespace quillon {

class GameManager : public ql::Behaviour {
 public:
  // The live game manager, published when the scene starts.
  static ql::Instance<GameManager> instance;

  // Seconds of game time from scene start to the statement.
  static constexpr double kStatementDelay = 2.0;

  // ---- scene configuration
  ql::Ref<ql::GameObject> Sucesspanel, Failedpanel, Pausedpanel, Missionpanel;
  ql::Ref<ql::GameObject> InGameUI;                    // the HUD shown during play
  ql::Ref<ql::Canvas> Controls;                        // on-screen controls; only its enabled flag is switched
  ql::AudioClipPtr OnSucessClip, OnFailClip, BtnClip;  // one-shots on this object's source; may be empty
  ql::Ref<ql::AudioSource> OnSucessSource, OnFailSource, BtnSource;
  ql::Ref<ql::AudioSource> Music;  // may be empty; muted while time is frozen or a scene is left
  bool OneSceneGame = false;       // "next" reloads this scene instead of loading the next one
  ql::Ref<ql::Text> Statment;
  ql::Ref<ql::Text> EnimyLeftText;

  void awake() override;
  void start() override;
  // The V key starts play while the statement shows; the enemy counter text ("total/killed").
  void update() override;

  void MissionStatment();
  void StartGamePlay();
  void DisableUI();
  void ShowInGameUI();
  void OnClickPause();
  void OnResume();
  void OnFailAfter(float time_);
  void OnFailed();
  void OnSucessAfter(float time_);
  void OnSucess();
  void StopTheTimeAfter();
  void OnMainMenu();
  void OnRestart();
  void OnNext();

  // True once StartGamePlay has run in this scene.
  bool playStarted() const { return playStarted_; }

 private:
  void setMusicMuted(bool muted);
  void freeze();
  void unfreeze();
  void oneShot(const ql::AudioClipPtr& clip);
  // "CurrentLevel" as the analytics events' level number.
  static std::string levelNumber();
  // The steps every scene-leaving button shares after its load request.
  void leaving(int buildIndex);

  bool playStarted_ = false;
};

}  // namespace quillon
