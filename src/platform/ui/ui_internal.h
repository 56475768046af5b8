// Helpers shared by the UI layer's sources (not part of the interface).
#pragma once

#include "platform/ui.h"

namespace ql::detail {
// Where a rect transform lies in root-canvas units (bottom-left origin): its rectangle as if
// unturned, moved so its pivot sits where the turns of its parents carry it; its whole turn
// (radians, counter-clockwise) and its pivot point.
struct Placement {
  Rect rect;
  float angle = 0.0f;
  glm::vec2 pivot{0.0f};
};
Placement canvasSpacePlacement(const RectTransform& rt);
Rect canvasSpaceRect(const RectTransform& rt);
// The same in screen pixels (origin top-left, y down; the angle as seen on the screen).
Placement screenPlacement(const RectTransform& rt);
Canvas* rootCanvas(const RectTransform& rt);
// Product of CanvasGroup alphas from the object up; interactable / raycast flags of the groups.
struct GroupState {
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
};
GroupState groupState(const GameObject& object);
}  // namespace ql::detail
