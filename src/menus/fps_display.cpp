// FPSDisplay: the moving average of the unscaled frame time and its label.
#include "menus/fps_display.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/runtime.h"
#include "platform/ui.h"

// Keeps a moving average of the frame time in update and draws it from onGUI as text built by
// formatText. The visibility switch and the frame of its last toggle are static, so one key press
// flips every display together. ensure finds or makes the object that survives scene loads.
bool FPSDisplay::shown = false;

namespace {
const ql::StaticReset kReset([] { FPSDisplay::shown = false; });
// Several displays may read the same key press; the switch flips once a frame.
std::int64_t gLastToggleFrame = -1;
}  // namespace

FPSDisplay& FPSDisplay::ensure(ql::Engine& engine, bool shownAtStart) {
  if (ql::GameObject* existing = engine.findIncludingInactive(kObjectName))
    if (auto* d = existing->getComponent<FPSDisplay>()) return *d;
  ql::GameObject& o = engine.createObject(kObjectName);
  engine.dontDestroyOnLoad(o);
  shown = shownAtStart;
  return o.addComponent<FPSDisplay>();
}

std::string FPSDisplay::formatText(double smoothedDeltaTime) {
  const double ms = smoothedDeltaTime * 1000.0;
  const double fps = 1.0 / smoothedDeltaTime;
  // The average is 0 until the first update, which makes fps infinite. A value of 0.02 gives "20.0
  // ms (50 fps)".
  if (!std::isfinite(fps)) return fmt::format("{:.1f} ms (\u221e fps)", ms);
  return fmt::format("{:.1f} ms ({:.0f} fps)", ms, fps);
}

void FPSDisplay::update() {
  const ql::Time& t = engine().time();
  // Each frame closes a tenth of the gap: from 0.020, a frame of 0.030 gives 0.021.
  deltaTime += (static_cast<float>(t.unscaledDeltaTime) - deltaTime) * 0.1f;
  if (ql::Input::getKeyDown(toggleKey) && gLastToggleFrame != t.frameCount) {
    gLastToggleFrame = t.frameCount;
    shown = !shown;
  }
}

void FPSDisplay::onGUI() {
  if (!shown) return;
  const int w = ql::Screen::width();
  const int h = ql::Screen::height();
  ql::ui::LabelStyle style;
  // Multiplying first matters in integers: a height of 1080 gives 108, while 10 / 100 alone would
  // be 0.
  style.fontSize = h * 10 / 100;
  style.color = ql::Color(0.0f, 0.0f, 0.5f, 1.0f);
  style.alignment = ql::TextAnchor::UpperLeft;
  style.wrap = false;
  ql::ui::label(ql::Rect(0, 0, static_cast<float>(w), static_cast<float>(h * 2 / 100)), formatText(deltaTime), style);
}
