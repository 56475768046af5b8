// Rect transform and canvas layout: anchors, pivots, sizes and the canvas scale, computed on
// demand from the chain of parents so they hold at any moment and any screen size.
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/ui.h"
#include "platform/ui/ui_internal.h"

namespace ql {

// ---------------------------------------------------------------------------------------------
// Canvas

float Canvas::scaleFactor() const {
  // A constantScale of zero or less falls back to 1, because size() divides by this result.
  if (scaleMode == ScaleMode::ConstantPixelSize) return constantScale > 0 ? constantScale : 1.0f;
  const float w = static_cast<float>(Screen::width());
  const float h = static_cast<float>(Screen::height());
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
  // Blending the logarithms makes opposite changes cancel: at 2560x360 against 1280x720 the logs
  // are 1 and -1, so a match of 0.5 gives scale 1, where averaging the ratios 2 and 0.5 would give
  // 1.25.
  const float logW = std::log2(w / referenceResolution.x);
  const float logH = std::log2(h / referenceResolution.y);
  const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  return std::exp2(logW + (logH - logW) * m);
}

glm::vec2 Canvas::size() const {
  const float s = scaleFactor();
  return {static_cast<float>(Screen::width()) / s, static_cast<float>(Screen::height()) / s};
}

void Canvas::awake() {
  // The added transform keeps its default 100x100 fields; on a root canvas it still covers the
  // screen because isCanvasRoot makes the layout ignore them.
  if (!gameObject().getComponent<RectTransform>()) gameObject().addComponent<RectTransform>();
}

// ---------------------------------------------------------------------------------------------
// RectTransform

void RectTransform::setAnchor(glm::vec2 anchor, glm::vec2 position, glm::vec2 size, glm::vec2 pivot_) {
  anchorMin = anchorMax = anchor;
  anchoredPosition = position;
  sizeDelta = size;
  pivot = pivot_;
}

void RectTransform::stretch(float left, float bottom, float right, float top) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  pivot = {0.5f, 0.5f};
  // With margins left 10 and right 30 in a parent 1280 wide, the position is -10 and the size
  // delta -40: width 1240, pivot at 630, edges at 10 and 1250.
  anchoredPosition = {(left - right) * 0.5f, (bottom - top) * 0.5f};
  sizeDelta = {-(left + right), -(bottom + top)};
}

RectTransform* RectTransform::parentRect() const {
  // Ancestors without a RectTransform are passed over, so their scale and turn have no effect on
  // the layout.
  for (Transform* t = transform().parent(); t; t = t->parent())
    if (auto* rt = t->gameObject().getComponent<RectTransform>()) return rt;
  return nullptr;
}

Canvas* RectTransform::canvas() const {
  for (Transform* t = &transform(); t; t = t->parent())
    if (auto* c = t->gameObject().getComponent<Canvas>()) return c;
  return nullptr;
}

namespace {
// A rect transform that is the root of its canvas tree: it covers the whole canvas.
bool isCanvasRoot(const RectTransform& rt) {
  // A canvas nested under another rect transform fails this test and is laid out by its own
  // anchors like any other element.
  return rt.gameObject().getComponent<Canvas>() != nullptr && rt.parentRect() == nullptr;
}
}  // namespace

Rect RectTransform::rectInParent() const {
  glm::vec2 parentSize;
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
  // With both anchors at one point this is that point; with a span, the pivot picks the place
  // within it.
  const glm::vec2 refPoint = aMin + (aMax - aMin) * pivot;
  const glm::vec2 pivotPos = refPoint + anchoredPosition;
  const glm::vec2 scale(transform().localScale.x, transform().localScale.y);
  const glm::vec2 scaled = sz * scale;
  // Scaling about the pivot keeps pivotPos fixed: a 200x50 rect with pivot (1, 0) at (1260, 20)
  // starts at x 1060, and at scale 0.5 it is 100 wide and starts at 1160.
  const glm::vec2 lo = pivotPos - pivot * scaled;
  return Rect(lo.x, lo.y, scaled.x, scaled.y);
}

glm::vec2 RectTransform::size() const {
  if (isCanvasRoot(*this)) return gameObject().getComponent<Canvas>()->size();
  glm::vec2 parentSize;
  if (RectTransform* p = parentRect()) {
    parentSize = p->size();
  } else {
    parentSize = {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
  }
  // localScale is left out on purpose: children anchor to the unscaled size, and
  // canvasSpacePlacement then applies the scale once.
  return (anchorMax - anchorMin) * parentSize + sizeDelta;
}

namespace detail {

namespace {
constexpr float kPi = 3.14159265358979f;

// The object's own turn in the plane of the canvas (radians, counter-clockwise as y goes up).
float ownTurn(const RectTransform& rt) {
  const glm::quat& q = rt.transform().localRotation;
  // An unturned object gives exactly 0, which lets canvasSpacePlacement skip the turning of
  // children.
  if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f) return 0.0f;
  const glm::vec3 x = q * glm::vec3(1, 0, 0);
  return std::atan2(x.y, x.x);
}

glm::vec2 turned(glm::vec2 p, glm::vec2 about, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const glm::vec2 d = p - about;
  return about + glm::vec2(c * d.x - s * d.y, s * d.x + c * d.y);
}
}  // namespace

// The rectangle in root-canvas units (bottom-left origin), the parents' scales and turns
// applied: a turned parent carries its children's pivots round its own pivot.
Placement canvasSpacePlacement(const RectTransform& rt) {
  const Rect local = rt.rectInParent();
  RectTransform* p = rt.parentRect();
  const float turn = ownTurn(rt);
  if (!p || isCanvasRoot(rt)) {
    return {local, turn, {local.x + rt.pivot.x * local.width, local.y + rt.pivot.y * local.height}};
  }
  const Placement parent = canvasSpacePlacement(*p);
  const Rect& pr = parent.rect;
  // The parent's own scale stretches its content: map the child's rect through it.
  const glm::vec2 pSize = p->size();
  // The parent's rect already carries its own and its ancestors' scales, so this ratio passes them
  // all down. A parent of size 200 drawn 100 wide gives 0.5, and a child at 40 with width 60 lands
  // 20 in, 30 wide. A zero-sized parent uses 1 to avoid dividing by zero.
  const float sx = pSize.x != 0 ? pr.width / pSize.x : 1.0f;
  const float sy = pSize.y != 0 ? pr.height / pSize.y : 1.0f;
  Rect r(pr.x + local.x * sx, pr.y + local.y * sy, local.width * sx, local.height * sy);
  glm::vec2 pivot(r.x + rt.pivot.x * r.width, r.y + rt.pivot.y * r.height);
  if (parent.angle != 0.0f) {
    // Only the pivot is turned; the rect shifts by the same amount and stays axis-aligned. With
    // the parent's pivot at (100, 100) and a quarter turn, a child pivot at (150, 100) moves to
    // (100, 150).
    const glm::vec2 moved = turned(pivot, parent.pivot, parent.angle);
    r.x += moved.x - pivot.x;
    r.y += moved.y - pivot.y;
    pivot = moved;
  }
  float angle = parent.angle + turn;
  // Both angles lie within half a turn of zero, so one correction is enough: 170 plus 30 degrees
  // becomes -160.
  if (angle > kPi) angle -= 2 * kPi;
  if (angle <= -kPi) angle += 2 * kPi;
  return {r, angle, pivot};
}

Rect canvasSpaceRect(const RectTransform& rt) { return canvasSpacePlacement(rt).rect; }

Canvas* rootCanvas(const RectTransform& rt) {
  Canvas* found = nullptr;
  for (Transform* t = &rt.transform(); t; t = t->parent())
    if (auto* c = t->gameObject().getComponent<Canvas>()) found = c;
  return found;
}
}  // namespace detail

namespace detail {
Placement screenPlacement(const RectTransform& rt) {
  const Placement pl = canvasSpacePlacement(rt);
  const Canvas* c = rootCanvas(rt);
  // Without a canvas one unit is one pixel, matching the screen-sized parent that rectInParent
  // assumes.
  const float s = c ? c->scaleFactor() : 1.0f;
  const float screenH = static_cast<float>(Screen::height());
  const Rect& r = pl.rect;
  // The top edge in y-up space becomes the y origin here: at scale 2 on a screen 1440 high, a rect
  // at y 20 with height 50 starts at 1440 - 140 = 1300.
  return {Rect(r.x * s, screenH - (r.y + r.height) * s, r.width * s, r.height * s),
          pl.angle,
          {pl.pivot.x * s, screenH - pl.pivot.y * s}};
}
}  // namespace detail

Rect RectTransform::screenRect() const { return detail::screenPlacement(*this).rect; }
float RectTransform::screenTurn() const { return detail::canvasSpacePlacement(*this).angle; }
glm::vec2 RectTransform::screenPivot() const { return detail::screenPlacement(*this).pivot; }

RectTransform& Graphic::rectTransform() const {
  if (auto* rt = gameObject().getComponent<RectTransform>()) return *rt;
  return gameObject().addComponent<RectTransform>();
}

}  // namespace ql
