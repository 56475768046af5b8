// The UI focus for menus driven without a pointer: candidates, directional moves, the press
// and the frame drawn around the focused selectable.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui.h"

namespace ql {

std::vector<Selectable*> UiSystem::focusCandidates() const {
  std::vector<Selectable*> out;
  for (Graphic* g : graphicsInDrawOrder()) {
    for (Selectable* s : g->gameObject().getComponents<Selectable>()) {
      if (!s->isInteractable() || std::find(out.begin(), out.end(), s) != out.end()) continue;
      // Only what a tap on its middle would reach: a panel above it hides it from the focus too.
      const Rect r = g->rectTransform().screenRect();
      if (r.width <= 0 || r.height <= 0 || selectableAt(r.center()) != s) continue;
      out.push_back(s);
    }
  }
  return out;
}

namespace {
Rect selectableRect(const Selectable& s) {
  const auto* rect = s.gameObject().getComponent<RectTransform>();
  return rect ? rect->screenRect() : Rect();
}
}  // namespace

Selectable* UiSystem::focused() const {
  auto* s = dynamic_cast<Selectable*>(focus_.get());
  if (!s || !s->isInteractable()) return nullptr;
  return s;
}

void UiSystem::clearFocus() { focus_ = Ref<Behaviour>(); }

void UiSystem::moveFocus(glm::vec2 direction) {
  const std::vector<Selectable*> candidates = focusCandidates();
  if (candidates.empty()) {
    clearFocus();
    return;
  }
  Selectable* current = focused();
  if (!current || std::find(candidates.begin(), candidates.end(), current) == candidates.end()) {
    // First focus: the topmost, then leftmost.
    Selectable* best = *std::min_element(candidates.begin(), candidates.end(), [](Selectable* a, Selectable* b) {
      const glm::vec2 ca = selectableRect(*a).center(), cb = selectableRect(*b).center();
      return ca.y != cb.y ? ca.y < cb.y : ca.x < cb.x;
    });
    focus_ = Ref<Behaviour>(best);
    return;
  }
  const float len = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  if (len <= 0) return;
  const glm::vec2 dir = direction / len;
  const glm::vec2 from = selectableRect(*current).center();
  Selectable* best = nullptr;
  float bestScore = std::numeric_limits<float>::max();
  for (Selectable* s : candidates) {
    if (s == current) continue;
    const glm::vec2 d = selectableRect(*s).center() - from;
    const float along = d.x * dir.x + d.y * dir.y;
    if (along <= 0.5f) continue;
    const float across = std::abs(d.x * dir.y - d.y * dir.x);
    // Straight ahead beats off to the side: a button beside the line counts as twice as far.
    const float score = along + 2.0f * across;
    if (score < bestScore) {
      bestScore = score;
      best = s;
    }
  }
  if (best) focus_ = Ref<Behaviour>(best);
}

bool UiSystem::pressFocused() {
  Selectable* s = focused();
  return s && s->press();
}

void UiSystem::appendFocusFrame(std::vector<UiDrawCommand>& list) const {
  const Selectable* s = focused();
  if (!s || !s->gameObject().activeInHierarchy()) return;
  const Rect r = selectableRect(*s);
  constexpr float kWidth = 4.0f;
  const Color color(1.0f, 0.85f, 0.2f, 1.0f);
  for (const Rect& edge : {Rect(r.x - kWidth, r.y - kWidth, r.width + 2 * kWidth, kWidth),
                           Rect(r.x - kWidth, r.yMax(), r.width + 2 * kWidth, kWidth),
                           Rect(r.x - kWidth, r.y, kWidth, r.height), Rect(r.xMax(), r.y, kWidth, r.height)}) {
    UiDrawCommand cmd;
    cmd.kind = UiDrawCommand::Kind::Rect;
    cmd.rect = edge;
    cmd.color = color;
    list.push_back(cmd);
  }
}

}  // namespace ql
