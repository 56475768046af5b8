// FPSDisplay: the diagnostic overlay with the smoothed frame time and frame rate in the
// top-left corner, drawn whenever it is placed; FPSDisplayKey places or removes it (F3).
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/input.h"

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

  void update() override;
  void onGUI() override;
  double smoothedDeltaTime() const { return deltaTime; }
  std::string text() const { return formatText(deltaTime); }

 private:
  float deltaTime = 0.0f;
};

// The key that places or removes the run's FPSDisplay, on an object of its own kept across
// scene loads (--fps places the display at start; the key works in every run).
class FPSDisplayKey : public ql::Behaviour {
 public:
  static constexpr const char* kObjectName = "FPSDisplayKey";
  ql::KeyCode toggleKey = ql::KeyCode::F3;
  // Makes the key's object once.
  static void install(ql::Engine& engine);
  void update() override;
};
