// FPSDisplay: the diagnostic overlay with the smoothed frame time and frame rate in the
// top-left corner; shown with --fps and toggled with a key (F3).
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/input.h"

class FPSDisplay : public ql::Behaviour {
 public:
  // Whether the overlays draw (one switch for every FPSDisplay of the run).
  static bool shown;
  ql::KeyCode toggleKey = ql::KeyCode::F3;

  // The name of the object ensure() makes.
  static constexpr const char* kObjectName = "FPSDisplay";
  // Makes the run's FPSDisplay object once (it survives scene loads); shownAtStart applies
  // only when it is made, so a later scene does not undo the player's toggle.
  static FPSDisplay& ensure(ql::Engine& engine, bool shownAtStart);

  // "{ms:0.0} ms ({fps:0.} fps)" for a smoothed frame time in seconds.
  static std::string formatText(double smoothedDeltaTime);

  void update() override;
  void onGUI() override;
  double smoothedDeltaTime() const { return deltaTime; }
  std::string text() const { return formatText(deltaTime); }

 private:
  float deltaTime = 0.0f;
};
