// FPSDisplay: the moving averages of the unscaled frame time and of each frame phase, and their
// labels; FPSDisplayKey.
#include "menus/fps_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"
#include "platform/ui.h"

namespace quillon {

bool FPSDisplay::phasesShown = false;

namespace {
const ql::StaticReset kReset([] { FPSDisplay::phasesShown = false; });
}  // namespace

FPSDisplay* FPSDisplay::placed(ql::Engine& engine) {
  // Only an active one: a removed display is switched off at once and goes at the frame's end.
  ql::GameObject* o = engine.find(kObjectName);
  return o ? o->getComponent<FPSDisplay>() : nullptr;
}

FPSDisplay& FPSDisplay::place(ql::Engine& engine) {
  if (FPSDisplay* existing = placed(engine)) return *existing;
  ql::GameObject& o = engine.createObject(kObjectName);
  engine.dontDestroyOnLoad(o);
  return o.addComponent<FPSDisplay>();
}

void FPSDisplay::remove(ql::Engine& engine) {
  // Switched off at once (it no longer draws, and a place in the same frame makes a fresh one)
  // and destroyed at the end of the frame: the key that removes it runs inside the update pass.
  if (FPSDisplay* d = placed(engine)) {
    d->gameObject().setActive(false);
    engine.destroy(d->gameObject());
  }
}

std::string FPSDisplay::formatText(double smoothedDeltaTime) {
  const double ms = smoothedDeltaTime * 1000.0;
  const double fps = 1.0 / smoothedDeltaTime;
  // The average is 0 until the first update, which makes fps infinite. A value of 0.02 gives "20.0
  // ms (50 fps)".
  if (!std::isfinite(fps)) return fmt::format("{:.1f} ms (\u221e fps)", ms);
  return fmt::format("{:.1f} ms ({:.0f} fps)", ms, fps);
}

std::string FPSDisplay::formatPhase(ql::FramePhase phase, double seconds) {
  return fmt::format("{} {:.3f} ms", ql::framePhaseName(phase), seconds * 1000.0);
}

void FPSDisplay::update() {
  deltaTime += (static_cast<float>(engine().time().unscaledDeltaTime) - deltaTime) * 0.1f;
  // The frame under way is not done: the engine's last frame is the one before.
  const ql::FrameTimings& timings = engine().frameTimings();
  for (int i = 0; i < ql::kFramePhaseCount; ++i) phases_[i] += (timings.last[i] - phases_[i]) * 0.1;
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
  ql::ui::LabelStyle style;
  style.fontSize = h * 10 / 100;
  style.color = ql::Color(0.0f, 0.0f, 0.5f, 1.0f);
  style.alignment = ql::TextAnchor::UpperLeft;
  style.wrap = false;
  ql::ui::label(ql::Rect(0, 0, static_cast<float>(w), static_cast<float>(h * 2 / 100)), formatText(deltaTime), style);
}

void FPSDisplayKey::install(ql::Engine& engine) {
  if (engine.findIncludingInactive(kObjectName)) return;
  ql::GameObject& o = engine.createObject(kObjectName);
  engine.dontDestroyOnLoad(o);
  o.addComponent<FPSDisplayKey>();
}

void FPSDisplayKey::update() {
  if (ql::Input::getKeyDown(phasesKey)) {
    FPSDisplay::phasesShown = !FPSDisplay::phasesShown;
    engine().setFrameTimings(FPSDisplay::phasesShown);  // the engine measures only while the lines show
    if (FPSDisplay::phasesShown) FPSDisplay::place(engine());
  }
  if (!ql::Input::getKeyDown(toggleKey)) return;
  if (FPSDisplay::placed(engine())) FPSDisplay::remove(engine());
  else FPSDisplay::place(engine());
}

}  // namespace quillon
