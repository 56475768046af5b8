// FPSDisplay: the diagnostic overlay with the smoothed frame time and frame rate in the
// top-left corner; shown with --fps and toggled with a key (F3); a second key (F6) adds the
// smoothed time of each phase of the frame below it.
#pragma once

#include <array>
#include <string>

#include "platform/engine.h"
#include "platform/input.h"

class FPSDisplay : public ql::Behaviour {
 public:
  // Whether the overlays draw (one switch for every FPSDisplay of the run).
  static bool shown;
  // Whether the phase timings draw (one switch for the run, like shown); the key also switches
  // the engine's frame timings on and off.
  static bool phasesShown;
  ql::KeyCode toggleKey = ql::KeyCode::F3;
  ql::KeyCode phasesKey = ql::KeyCode::F6;

  // The name of the object ensure() makes.
  static constexpr const char* kObjectName = "FPSDisplay";
  // Makes the run's FPSDisplay object once (it survives scene loads); shownAtStart applies
  // only when it is made, so a later scene does not undo the player's toggle.
  static FPSDisplay& ensure(ql::Engine& engine, bool shownAtStart);

  // "{ms:0.0} ms ({fps:0.} fps)" for a smoothed frame time in seconds.
  static std::string formatText(double smoothedDeltaTime);

  // "{name} {ms:0.000} ms" for a phase's smoothed time in seconds.
  static std::string formatPhase(ql::FramePhase phase, double seconds);

  void update() override;
  void onGUI() override;
  double smoothedDeltaTime() const { return deltaTime; }
  std::string text() const { return formatText(deltaTime); }
  double smoothedPhase(ql::FramePhase p) const { return phases_[static_cast<int>(p)]; }

 private:
  float deltaTime = 0.0f;
  std::array<double, ql::kFramePhaseCount> phases_{};  // moving averages of the engine's last frames
};
