// Buttons and toggles: interactivity, state tints and clicks.
#include "platform/ui.h"
#include "platform/ui/ui_internal.h"

namespace ql {

namespace detail {
// Folds the canvas groups on an object and its ancestors into one state, which decides whether a
// control reacts and how it is tinted. Pointer down arms pressed_ on an interactable control, and
// the release passes through endPress() to the press() that Button and Toggle define. Each press()
// tests interactability again, so a control disabled between down and up does nothing.
GroupState groupState(const GameObject& object) {
  GroupState s;
  for (const Transform* t = &object.transform(); t; t = t->parent()) {
    for (auto* g : t->gameObject().getComponents<CanvasGroup>()) {
      if (!g->enabled()) continue;
      // Groups with alpha 0.5 and 0.5 scale the result by 0.25, while a single false flag anywhere
      // up the chain settles that flag.
      s.alpha *= g->alpha;
      s.interactable = s.interactable && g->interactable;
      s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
    }
  }
  return s;
}
}  // namespace detail

bool Selectable::isInteractable() const {
  if (!interactable || !enabled() || destroyed()) return false;
  if (!gameObject().activeInHierarchy()) return false;
  return detail::groupState(gameObject()).interactable;
}

Color Selectable::stateColor() const {
  Color c = colors.normalColor;
  if (!isInteractable()) {
    c = colors.disabledColor;
  } else if (pressed_) {
    c = colors.pressedColor;
  }
  const float m = colors.colorMultiplier;
  return Color(c.r * m, c.g * m, c.b * m, c.a * m);
}

void Selectable::onPointerDown(const PointerEvent&) {
  if (isInteractable()) pressed_ = true;
}

void Selectable::onPointerUp(const PointerEvent&, bool inside) { endPress(inside); }

bool Selectable::endPress(bool inside) {
  const bool wasPressed = pressed_;
  // Cleared even when the release lands outside, so a later release without a new press does
  // nothing.
  pressed_ = false;
  return wasPressed && inside && press();
}

bool Button::press() {
  if (!isInteractable()) return false;
  return onClick.invoke() > 0;
}

void Toggle::setIsOn(bool on, bool sendCallback) {
  if (isOn_ == on) return;
  isOn_ = on;
  if (Graphic* g = graphic.get()) g->setEnabled(on);
  if (sendCallback) onValueChanged.invoke(on);
}

bool Toggle::press() {
  if (!isInteractable()) return false;
  isOn_ = !isOn_;
  if (Graphic* g = graphic.get()) g->setEnabled(isOn_);
  onValueChanged.invoke(isOn_);
  // A flip is the click's effect even when nobody listens.
  return true;
}

// Brings the graphic in line with the initial isOn_, which setIsOn() would skip because it returns
// early on an unchanged value.
void Toggle::start() {
  if (Graphic* g = graphic.get()) g->setEnabled(isOn_);
}

}  // namespace ql
