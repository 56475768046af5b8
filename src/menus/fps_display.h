// FPSDisplay: the diagnostic overlay with the smoothed frame time and frame rate in the
// top-left corner, drawn whenever it is placed; FPSDisplayKey places or removes it (F3) and
// adds or takes away the smoothed time of each phase of the frame below it (F6).
#pragma once

#include <array>
#include <string>

#include "platform/engine.h"
#include "platform/input.h"

namespace quillon {

class FPSDisplay : public ql::Behaviour {
 public:
  // The name of the run's display object (kept across scene loads).
  static constexpr const char* kObjectName = "FPSDisplay";
  // Places the run's display unless one is placed already; returns it.
  static FPSDisplay& place(ql::Engine& engine);
  // Takes the run's display away (nothing when none is placed).
  static void remove(ql::Engine& engine);
  // The run's display, or nullptr.
  static FPSDisplay* placed(ql::Engine& engine);

  // "{ms:0.0} ms ({fps:0.} fps)" for a smoothed frame time in seconds.
  static std::string formatText(double smoothedDeltaTime);
  // "{name} {ms:0.000} ms" for a phase's smoothed time in seconds.
  static std::string formatPhase(ql::FramePhase phase, double seconds);

  // Whether the displays draw the phase lines (one switch for the run; FPSDisplayKey's F6,
  // which also switches the engine's frame timings on and off).
  static bool phasesShown;

  void update() override;
  void onGUI() override;
  double smoothedDeltaTime() const { return deltaTime; }
  std::string text() const { return formatText(deltaTime); }
  double smoothedPhase(ql::FramePhase p) const { return phases_[static_cast<int>(p)]; }

 private:
  float deltaTime = 0.0f;
  std::array<double, ql::kFramePhaseCount> phases_{};  // moving averages of the engine's last frames
};

// The key that places or removes the run's FPSDisplay, on an object of its own kept across
// scene loads (--fps places the display at start; the key works in every run).
class FPSDisplayKey : public ql::Behaviour {
 public:
  static constexpr const char* kObjectName = "FPSDisplayKey";
  ql::KeyCode toggleKey = ql::KeyCode::F3;
  // Shows or hides the phase lines, placing the display first when none is placed.
  ql::KeyCode phasesKey = ql::KeyCode::F6;
  // Makes the key's object once.
  static void install(ql::Engine& engine);
  void update() override;
};

}  // namespace quillon
