// FPSDisplay: the moving average of the unscaled frame time and its label; FPSDisplayKey.
#include "menus/fps_display.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/ui.h"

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
  if (!std::isfinite(fps)) return fmt::format("{:.1f} ms (\u221e fps)", ms);
  return fmt::format("{:.1f} ms ({:.0f} fps)", ms, fps);
}

void FPSDisplay::update() {
  deltaTime += (static_cast<float>(engine().time().unscaledDeltaTime) - deltaTime) * 0.1f;
}

void FPSDisplay::onGUI() {
  const int w = ql::Screen::width();
  const int h = ql::Screen::height();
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
  if (!ql::Input::getKeyDown(toggleKey)) return;
  if (FPSDisplay::placed(engine()))
    FPSDisplay::remove(engine());
  else
    FPSDisplay::place(engine());
}
