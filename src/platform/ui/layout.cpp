// Rect transform and canvas layout: anchors, pivots, sizes and the canvas scale, computed on
// demand from the chain of parents so they hold at any moment and any screen size.
#include <cmath>

#include "platform/ui.h"
#include "platform/ui/ui_internal.h"

namespace ql {

// ---------------------------------------------------------------------------------------------
// Canvas

float Canvas::scaleFactor() const {
  // A scale of zero or less counts as 1, since size() divides by this result.
  if (scaleMode == ScaleMode::ConstantPixelSize) return constantScale > 0 ? constantScale : 1.0f;
  const float w = static_cast<float>(Screen::width());
  const float h = static_cast<float>(Screen::height());
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
  const float logW = std::log2(w / referenceResolution.x);
  const float logH = std::log2(h / referenceResolution.y);
  const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // Blending the logarithms makes the mix geometric, so doubling one axis and halving the other
  // cancel out at 0.5. With a 1280x720 reference on a 2560x720 screen, logW is 1 and logH is 0:
  // match 0 gives 2, match 1 gives 1 and match 0.5 gives about 1.41.
  return std::exp2(logW + (logH - logW) * m);
}

glm::vec2 Canvas::size() const {
  // The screen measured in canvas units: at scale 2, a 2560x1440 screen is a 1280x720 canvas.
  const float s = scaleFactor();
  return {static_cast<float>(Screen::width()) / s, static_cast<float>(Screen::height()) / s};
}

void Canvas::awake() {
  // An existing RectTransform is kept with its settings. One is needed because children lay
  // themselves out against it.
  if (!gameObject().getComponent<RectTransform>()) gameObject().addComponent<RectTransform>();
}

// ---------------------------------------------------------------------------------------------
// RectTransform

void RectTransform::setAnchor(glm::vec2 anchor, glm::vec2 position, glm::vec2 size, glm::vec2 pivot_) {
  // With both anchors on one point the span between them is zero, so sizeDelta is the full size.
  anchorMin = anchorMax = anchor;
  anchoredPosition = position;
  sizeDelta = size;
  pivot = pivot_;
}

void RectTransform::stretch(float left, float bottom, float right, float top) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5f, 0.5f};
  // These formulas rely on the centred pivot set above. In a parent 100 wide with left 10 and
  // right 30, the position is -10 and the size delta -40, so the rect is 60 wide and runs from 10
  // to 70.
  anchoredPosition = {(left - right) * 0.5f, (bottom - top) * 0.5f};
  sizeDelta = {-(left + right), -(bottom + top)};
}

RectTransform* RectTransform::parentRect() const {
  // Starts above this object and passes over ancestors that have no RectTransform, so plain
  // grouping objects do not disturb the layout.
  for (Transform* t = transform().parent(); t; t = t->parent())
    if (auto* rt = t->gameObject().getComponent<RectTransform>()) return rt;
  return nullptr;
}

Canvas* RectTransform::canvas() const {
  // Starts at this object and stops at the nearest canvas, unlike rootCanvas, which keeps climbing
  // to the outermost one.
  for (Transform* t = &transform(); t; t = t->parent())
    if (auto* c = t->gameObject().getComponent<Canvas>()) return c;
  return nullptr;
}

namespace {
// A rect transform that is the root of its canvas tree: it covers the whole canvas.
bool isCanvasRoot(const RectTransform& rt) {
  return rt.gameObject().getComponent<Canvas>() != nullptr && rt.parentRect() == nullptr;
}
}  // namespace

Rect RectTransform::rectInParent() const {
  glm::vec2 parentSize;
  // A canvas root takes the canvas size and ignores its own anchors, pivot and local scale.
  if (isCanvasRoot(*this)) {
    const glm::vec2 s = gameObject().getComponent<Canvas>()->size();
    return Rect(0, 0, s.x, s.y);
  }
  if (RectTransform* p = parentRect()) {
    parentSize = p->size();
  } else {
    // Not under a canvas: lay out against the reference-sized screen.
    parentSize = {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
  }
  const glm::vec2 aMin = anchorMin * parentSize;
  const glm::vec2 aMax = anchorMax * parentSize;
  const glm::vec2 sz = (aMax - aMin) + sizeDelta;
  // The pivot also chooses the point between the two anchors from which anchoredPosition is
  // measured.
  const glm::vec2 refPoint = aMin + (aMax - aMin) * pivot;
  const glm::vec2 pivotPos = refPoint + anchoredPosition;
  const glm::vec2 scale(transform().localScale.x, transform().localScale.y);
  const glm::vec2 scaled = sz * scale;
  // Scaling works around the pivot, which stays in place. With a parent 200 wide, anchor and pivot
  // 0.5, position 10, size 50 and scale 2, the pivot is at 110, the scaled width 100 and the left
  // edge 60.
  const glm::vec2 lo = pivotPos - pivot * scaled;
  return Rect(lo.x, lo.y, scaled.x, scaled.y);
}

// The size before local scale, found by recursing up through the parents. Children anchor against
// this unscaled size, and canvasSpaceRect applies the scales afterwards.
glm::vec2 RectTransform::size() const {
  if (isCanvasRoot(*this)) return gameObject().getComponent<Canvas>()->size();
  glm::vec2 parentSize;
  if (RectTransform* p = parentRect()) {
    parentSize = p->size();
  } else {
    parentSize = {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
  }
  return (anchorMax - anchorMin) * parentSize + sizeDelta;
}

namespace detail {
// The rectangle in root-canvas units (bottom-left origin), the parents' scales applied.
Rect canvasSpaceRect(const RectTransform& rt) {
  const Rect local = rt.rectInParent();
  RectTransform* p = rt.parentRect();
  if (!p || isCanvasRoot(rt)) return local;
  const Rect pr = canvasSpaceRect(*p);
  // The parent's own scale stretches its content: map the child's rect through it.
  const glm::vec2 pSize = p->size();
  // The ratio is the total scale of the parent and all above it: a parent of size 100 that covers
  // 200 units places a child at x 10 at offset 20. A parent of zero size uses 1 to avoid dividing
  // by zero.
  const float sx = pSize.x != 0 ? pr.width / pSize.x : 1.0f;
  const float sy = pSize.y != 0 ? pr.height / pSize.y : 1.0f;
  return Rect(pr.x + local.x * sx, pr.y + local.y * sy, local.width * sx, local.height * sy);
}

Canvas* rootCanvas(const RectTransform& rt) {
  Canvas* found = nullptr;
  // Does not stop at the first hit, so the topmost canvas wins. Its scale is the right one for
  // screenRect, as canvasSpaceRect works in root units.
  for (Transform* t = &rt.transform(); t; t = t->parent())
    if (auto* c = t->gameObject().getComponent<Canvas>()) found = c;
  return found;
}
}  // namespace detail

Rect RectTransform::screenRect() const {
  const Rect r = detail::canvasSpaceRect(*this);
  const Canvas* c = detail::rootCanvas(*this);
  const float s = c ? c->scaleFactor() : 1.0f;
  const float screenH = static_cast<float>(Screen::height());
  // Flips from a bottom-left to a top-left origin, so the rect's top edge becomes its y. At scale
  // 2 on a 720 high screen, a rect at y 0 with height 50 starts at 620.
  return Rect(r.x * s, screenH - (r.y + r.height) * s, r.width * s, r.height * s);
}

RectTransform& Graphic::rectTransform() const {
  // Adds a missing RectTransform on demand, so callers always get a reference, but this const
  // method can change the object.
  if (auto* rt = gameObject().getComponent<RectTransform>()) return *rt;
  return gameObject().addComponent<RectTransform>();
}

}  // namespace ql
