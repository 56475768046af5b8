// FPSDisplay: the moving averages of the unscaled frame time and of each frame phase, and their
// labels.
#include "menus/fps_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"
#include "platform/ui.h"

bool FPSDisplay::shown = false;
bool FPSDisplay::phasesShown = false;

namespace {
const ql::StaticReset kReset([] {
  FPSDisplay::shown = false;
  FPSDisplay::phasesShown = false;
});
// Several displays may read the same key press; each switch flips once a frame.
std::int64_t gLastToggleFrame = -1;
std::int64_t gLastPhasesToggleFrame = -1;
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
  if (!std::isfinite(fps)) return fmt::format("{:.1f} ms (\u221e fps)", ms);
  return fmt::format("{:.1f} ms ({:.0f} fps)", ms, fps);
}

std::string FPSDisplay::formatPhase(ql::FramePhase phase, double seconds) {
  return fmt::format("{} {:.3f} ms", ql::framePhaseName(phase), seconds * 1000.0);
}

void FPSDisplay::update() {
  const ql::Time& t = engine().time();
  deltaTime += (static_cast<float>(t.unscaledDeltaTime) - deltaTime) * 0.1f;
  // The frame under way is not done: the engine's last frame is the one before.
  const ql::FrameTimings& timings = engine().frameTimings();
  for (int i = 0; i < ql::kFramePhaseCount; ++i) phases_[i] += (timings.last[i] - phases_[i]) * 0.1;
  if (ql::Input::getKeyDown(toggleKey) && gLastToggleFrame != t.frameCount) {
    gLastToggleFrame = t.frameCount;
    shown = !shown;
  }
  if (ql::Input::getKeyDown(phasesKey) && gLastPhasesToggleFrame != t.frameCount) {
    gLastPhasesToggleFrame = t.frameCount;
    phasesShown = !phasesShown;
    engine().setFrameTimings(phasesShown);  // the engine measures only while the lines show
  }
}

void FPSDisplay::onGUI() {
  const int w = ql::Screen::width();
  const int h = ql::Screen::height();
  if (phasesShown) {
    // One line a phase in the left column, below the frame-rate line's text.
    ql::ui::LabelStyle style;
    style.fontSize = std::max(10, h * 3 / 100);
    style.color = ql::Color(0.55f, 0.75f, 1.0f, 1.0f);  // light: readable on the dark scenes too
    style.alignment = ql::TextAnchor::UpperLeft;
    style.wrap = false;
    const float line = static_cast<float>(style.fontSize) * 1.2f;
    float y = static_cast<float>(h) * 0.12f;
    for (int i = 0; i < ql::kFramePhaseCount; ++i, y += line)
      ql::ui::label(ql::Rect(0, y, static_cast<float>(w) * 0.4f, line),
                    formatPhase(static_cast<ql::FramePhase>(i), phases_[i]), style);
  }
  if (!shown) return;
  ql::ui::LabelStyle style;
  style.fontSize = h * 10 / 100;
  style.color = ql::Color(0.0f, 0.0f, 0.5f, 1.0f);
  style.alignment = ql::TextAnchor::UpperLeft;
  style.wrap = false;
  ql::ui::label(ql::Rect(0, 0, static_cast<float>(w), static_cast<float>(h * 2 / 100)), formatText(deltaTime), style);
}
