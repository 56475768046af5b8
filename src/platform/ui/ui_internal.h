// Helpers shared by the UI layer's sources (not part of the interface).
#pragma once

#include "platform/ui.h"

namespace ql::detail {
Rect canvasSpaceRect(const RectTransform& rt);
Canvas* rootCanvas(const RectTransform& rt);
// Product of CanvasGroup alphas from the object up; interactable / raycast flags of the groups.
struct GroupState {
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
};
GroupState groupState(const GameObject& object);
}  // namespace ql::detail
