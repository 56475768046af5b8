// MissionInput: what a PC player expects of a mission scene on top of its flow. Escape (and a
// gamepad's Start) opens and closes the pause panel through its buttons; the pointer is
// captured for mouse look while the mission plays; the on-screen controls show only while
// touch drives the game; and a full-screen ad over a running mission holds game time and the
// sound until it closes, as an ad that opens over a phone's game does.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/runtime.h"
#include "platform/ui.h"

namespace quillon {

// input.touch_controls: when the on-screen controls show.
enum class TouchControlsMode { Auto, Always, Never };

class MissionInput : public ql::Behaviour {
 public:
  static ql::Instance<MissionInput> instance;

  // ---- scene configuration
  ql::Ref<ql::GameObject> InGameUI;     // the HUD: the mission is in play while it shows
  ql::Ref<ql::GameObject> Pausedpanel;  // the pause panel
  ql::Ref<ql::Canvas> Controls;         // the on-screen controls' canvas
  // The HUD's weapon panel: above the on-screen buttons while they show, else low at the right
  // (clear of the small banner's band either way).
  ql::Ref<ql::RectTransform> weaponInfo;
  glm::vec2 weaponInfoWithControls{0.0f}, weaponInfoAlone{0.0f};
  std::string pauseButton = "OnClickPause";
  std::string resumeButton = "OnResume";
  bool mouseCapture = true;  // input.mouse_capture
  TouchControlsMode touchControls = TouchControlsMode::Auto;

  // In play: the HUD shows, time runs and no full-screen ad covers the mission.
  bool playing() const;
  // Whether the pointer should be captured now (playing, capture on, an open window with the
  // focus).
  bool wantsCapture() const;
  // Whether the on-screen controls show now.
  bool touchControlsShown() const { return touchShown_; }
  // Whether a full-screen ad holds the mission now.
  bool heldByAd() const { return adHold_; }

  // Changes when the on-screen controls show (the options screen), as start() first sets it.
  void setTouchControlsMode(TouchControlsMode mode);

  // Pause when in play, resume when paused (Escape, a pad's Start); false when neither applied.
  bool togglePause();

  void awake() override;
  void start() override;
  void update() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  bool adCovers() const;
  void holdForAd(bool on);
  void showTouchControls(bool on);
  void applyCapture(bool on);

  bool touchShown_ = false;
  bool touchUsed_ = false;  // auto: a touch came since the keyboard, mouse or a pad was last used
  bool adHold_ = false;
  float heldTimeScale_ = 1.0f;
  bool pausedAudio_ = false;
  bool controlsOffForAd_ = false;
  bool captured_ = false;
  double lastCaptureTry_ = -1e9;
};

// The pad's Start: the mission's pause toggle when a mission scene runs.
void toggleMissionPause();

}  // namespace quillon
