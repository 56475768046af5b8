// The UI system: drawing order, the flat draw list, pointer routing and hit tests, the
// immediate-mode items, and the headless helpers and builders of the ui namespace.
#include <algorithm>

#include "platform/ui.h"
#include "platform/ui/ui_internal.h"

namespace ql {

namespace {
// Turns the tree of canvases and graphics into a flat draw list and routes pointers back into the
// same tree. Drawing walks root canvases by sort order and each tree parent first; hit tests walk
// that same order backwards, so the topmost graphic is found first. A press captures a handler,
// which then receives the drags and the release until the capture is dropped. Immediate-mode items
// belong to one frame number, so render() has to run in a frame before buildDrawList() for its GUI
// items to appear. The ui helpers reach the system through this pointer, while the builders
// assemble ready-made objects.
UiSystem* gCurrentUi = nullptr;

bool graphicDrawn(const Graphic& g) { return g.enabled() && !g.destroyed() && g.gameObject().activeInHierarchy(); }

// Root canvases: a Canvas with no Canvas above it.
bool isRootCanvas(const Canvas& c) {
  // The search starts at the parent and ignores whether a canvas found there is enabled. A nested
  // canvas is therefore drawn as part of its root's tree, and its own sortOrder is not consulted.
  for (Transform* t = c.transform().parent(); t; t = t->parent())
    if (t->gameObject().getComponent<Canvas>()) return false;
  return true;
}

// Depth first, parent before children, so children and later siblings are drawn on top: a panel
// holding A (with child A1) and B gives panel, A, A1, B. An inactive object cuts off its whole
// subtree, but a disabled graphic hides only itself.
void collectGraphics(const GameObject& object, std::vector<Graphic*>& out) {
  if (!object.activeInHierarchy()) return;
  for (Graphic* g : object.getComponents<Graphic>())
    if (graphicDrawn(*g)) out.push_back(g);
  for (Transform* child : object.transform().children()) collectGraphics(child->gameObject(), out);
}

// The tint a Selectable puts on a graphic it targets (white when none).
Color selectableTint(const Graphic& g) {
  // Looks on the graphic's own object first and then upwards, so the nearest Selectable that
  // targets it decides. One whose target lies outside its own subtree is not met on this walk.
  for (const Transform* t = &g.transform(); t; t = t->parent()) {
    for (Selectable* s : t->gameObject().getComponents<Selectable>()) {
      Graphic* target = s->targetGraphic.get();
      // A Selectable with no target stands for the first Graphic on its own object, and only
      // there; otherwise it would tint its descendants too.
      if (!target && t == &g.transform()) target = t->gameObject().getComponent<Graphic>();
      if (target == &g) return s->stateColor();
    }
  }
  return Color::white();
}

}  // namespace

// Systems stack: the newest becomes current and remembers the one before it, which the destructor
// puts back. They should therefore be destroyed in reverse order of creation.
UiSystem::UiSystem(Engine& engine) : engine_(&engine), previous_(gCurrentUi) {
  gCurrentUi = this;
  engine.addSystem(this);
}

UiSystem::~UiSystem() {
  engine_->removeSystem(this);
  if (gCurrentUi == this) gCurrentUi = previous_;
}

UiSystem* UiSystem::current() { return gCurrentUi; }

// ---------------------------------------------------------------------------------------------
// Order

std::vector<Canvas*> UiSystem::canvases() const {
  std::vector<Canvas*> out;
  for (GameObject* o : engine_->allObjects()) {
    if (o->destroyed() || !o->activeInHierarchy()) continue;
    if (Canvas* c = o->getComponent<Canvas>())
      if (c->enabled() && isRootCanvas(*c)) out.push_back(c);
  }
  // The stable sort keeps canvases of equal order as allObjects() lists them: orders 5, 0, 5 come
  // out as 0, then the first 5, then the second.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  return out;
}

std::vector<Graphic*> UiSystem::graphicsInDrawOrder() const {
  std::vector<Graphic*> out;
  for (Canvas* c : canvases()) collectGraphics(c->gameObject(), out);
  return out;
}

std::vector<UiDrawCommand> UiSystem::buildDrawList() const {
  std::vector<UiDrawCommand> list;
  for (Canvas* canvas : canvases()) {
    std::vector<Graphic*> graphics;
    collectGraphics(canvas->gameObject(), graphics);
    const float scale = canvas->scaleFactor();
    for (Graphic* g : graphics) {
      const detail::GroupState group = detail::groupState(g->gameObject());
      Color color = g->color * selectableTint(*g);
      // Group alpha multiplies in last: a colour alpha of 0.8 under a group alpha of 0.5 is drawn
      // at 0.4.
      color.a *= group.alpha;
      // This skips only the drawing. raycast() does not look at colour, so a fully transparent
      // graphic can still take presses.
      if (color.a <= 0.0f) continue;
      UiDrawCommand cmd;
      const detail::Placement placed = detail::screenPlacement(g->rectTransform());
      cmd.rect = placed.rect;
      if (placed.angle != 0.0f) {
        cmd.rotation = placed.angle;
        cmd.pivot = placed.pivot;
      }
      cmd.color = color;
      // A plain pointer to the object, so the list must not be used after its objects are gone.
      cmd.source = &g->gameObject();
      if (auto* img = dynamic_cast<UiImage*>(g)) {
        cmd.imageType = img->type;
        cmd.fillMethod = img->fillMethod;
        cmd.fillOrigin = img->fillOrigin;
        cmd.fillAmount = std::clamp(img->fillAmount, 0.0f, 1.0f);
        cmd.fillClockwise = img->fillClockwise;
        if (img->sprite) {
          cmd.kind = UiDrawCommand::Kind::Image;
          cmd.texture = img->sprite.texture;
          cmd.uv = img->sprite.uv();
          // The height checks keep both divisions below from dividing by zero.
          if (img->preserveAspect && img->sprite.rect.height > 0 && cmd.rect.height > 0) {
            const float want = img->sprite.rect.width / img->sprite.rect.height;
            const float have = cmd.rect.width / cmd.rect.height;
            const glm::vec2 c = cmd.rect.center();
            // Shrinks the side that is too long and keeps the centre. A 200x100 sprite (2.0) in a
            // 300x100 rectangle (3.0) becomes 200 wide and moves right by 50; in a 100x100
            // rectangle it becomes 50 high and moves down by 25. The pivot set above stays where
            // the transform has it.
            if (have > want) {
              cmd.rect.width = cmd.rect.height * want;
            } else {
              cmd.rect.height = cmd.rect.width / want;
            }
            cmd.rect.x = c.x - cmd.rect.width * 0.5f;
            cmd.rect.y = c.y - cmd.rect.height * 0.5f;
          }
        } else {
          cmd.kind = UiDrawCommand::Kind::Rect;
        }
        // Tested after both branches, so an empty fill is dropped with or without a sprite.
        if (cmd.imageType == ImageType::Filled && cmd.fillAmount <= 0.0f) continue;
      } else if (auto* raw = dynamic_cast<RawImage*>(g)) {
        if (!raw->texture) continue;  // an empty raw image shows nothing
        cmd.kind = UiDrawCommand::Kind::Image;
        cmd.texture = raw->texture;
        cmd.uv = {raw->uvRect.x, raw->uvRect.y, raw->uvRect.xMax(), raw->uvRect.yMax()};
        cmd.circular = raw->circular;
      } else if (auto* text = dynamic_cast<Text*>(g)) {
        if (text->text.empty()) continue;
        cmd.kind = UiDrawCommand::Kind::Text;
        cmd.text = text->text;
        // Font sizes are in canvas units: size 20 on a canvas scaled by 1.5 is drawn at 30 pixels.
        cmd.fontPixels = static_cast<float>(text->fontSize) * scale;
        cmd.alignment = text->alignment;
        cmd.bold = text->bold;
        cmd.wrap = text->wrap;
      } else {
        cmd.kind = UiDrawCommand::Kind::Rect;
      }
      list.push_back(std::move(cmd));
    }
  }
  // Items left from an earlier frame are ignored. Current ones go after all canvases and so lie on
  // top of them.
  if (guiFrame_ == engine_->time().frameCount)
    for (const UiDrawCommand& c : immediate_) list.push_back(c);
  appendFocusFrame(list);
  return list;
}

// ---------------------------------------------------------------------------------------------
// Hit tests

Graphic* UiSystem::raycast(glm::vec2 position) const {
  const std::vector<Graphic*> graphics = graphicsInDrawOrder();
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
    Graphic* g = *it;
    if (!g->raycastTarget) continue;
    const detail::GroupState group = detail::groupState(g->gameObject());
    if (!group.blocksRaycasts) continue;
    if (g->rectTransform().screenRect().contains(position)) return g;
  }
  return nullptr;
}

// Only the topmost hit is considered, so a graphic with no handler on it or above it shields
// whatever lies behind. Walking up the parents lets a press on a button's label reach the button.
// When nothing is found *component is left unset, so callers start it at null.
PointerHandler* UiSystem::handlerAt(glm::vec2 position, Behaviour** component) const {
  Graphic* hit = raycast(position);
  if (!hit) return nullptr;
  for (Transform* t = &hit->transform(); t; t = t->parent()) {
    for (const auto& c : t->gameObject().components()) {
      if (c->destroyed() || !c->enabled()) continue;
      if (auto* h = dynamic_cast<PointerHandler*>(c.get())) {
        if (component) *component = c.get();
        return h;
      }
    }
  }
  return nullptr;
}

Selectable* UiSystem::selectableAt(glm::vec2 position) const {
  // The nearest handler decides: if it is not a Selectable the result is null, even when a
  // Selectable sits higher up.
  return dynamic_cast<Selectable*>(handlerAt(position, nullptr));
}

void UiSystem::pointerDown(int pointerId, glm::vec2 position) {
  // Keeps at most one capture per pointer, even if the release of an earlier press was never
  // reported.
  std::erase_if(captures_, [&](const Capture& c) { return c.pointerId == pointerId; });
  Behaviour* component = nullptr;
  PointerHandler* h = handlerAt(position, &component);
  if (!h) return;
  // The handler is a raw pointer to the same object as the component, so it may be used only while
  // the Ref still resolves.
  captures_.push_back({pointerId, Ref<Behaviour>(component), h, position, position});
  PointerEvent e{pointerId, position, {0, 0}, position};
  h->onPointerDown(e);
}

// Drags go to the captured handler wherever the pointer is now, even outside its rectangle.
void UiSystem::pointerMove(int pointerId, glm::vec2 position) {
  for (Capture& c : captures_) {
    if (c.pointerId != pointerId || !c.component) continue;
    // Built before lastPosition is overwritten, or the step would be zero. A press at x 10 moved
    // to 15 and then 18 reports steps of 5 and 3, while the press position stays at 10.
    PointerEvent e{pointerId, position, position - c.lastPosition, c.pressPosition};
    c.lastPosition = position;
    c.handler->onDrag(e);
  }
}

void UiSystem::pointerUp(int pointerId, glm::vec2 position) {
  auto it =
      std::find_if(captures_.begin(), captures_.end(), [&](const Capture& c) { return c.pointerId == pointerId; });
  if (it == captures_.end()) return;
  // Copied and erased before the handler runs, so the handler may start a new press or destroy
  // objects without disturbing this one.
  Capture cap = *it;
  captures_.erase(it);
  if (!cap.component) return;
  Behaviour* under = nullptr;
  handlerAt(position, &under);
  PointerEvent e{pointerId, position, position - cap.lastPosition, cap.pressPosition};
  // The flag tells the handler whether the release came over the component that was pressed, so
  // sliding off and letting go can be told from a click.
  cap.handler->onPointerUp(e, under == cap.component.get());
}

bool UiSystem::tap(glm::vec2 position) {
  Behaviour* component = nullptr;
  PointerHandler* h = handlerAt(position, &component);
  if (!h) return false;
  PointerEvent e{-3, position, {0, 0}, position};
  // For a Selectable the press is ended directly, because endPress() returns a result to pass on.
  // Other handlers get a down and an up, and the answer is false even though they were reached.
  if (auto* s = dynamic_cast<Selectable*>(h)) {
    s->onPointerDown(e);
    return s->endPress(true);
  }
  h->onPointerDown(e);
  Ref<Behaviour> alive(component);
  if (alive) h->onPointerUp(e, true);
  return false;
}

void UiSystem::objectDestroyed(GameObject& object) {
  // Drops captures held by the object's own components, so no handler pointer outlives them. A
  // child's captures are not matched here.
  std::erase_if(captures_, [&](const Capture& c) {
    Behaviour* b = c.component.get();
    return !b || &b->gameObject() == &object;
  });
}

// ---------------------------------------------------------------------------------------------
// Immediate mode

void UiSystem::addImmediate(UiDrawCommand cmd) {
  const std::int64_t frame = engine_->time().frameCount;
  // The first item of a new frame throws out those of the last one, so the list does not grow from
  // frame to frame.
  if (frame != guiFrame_) {
    immediate_.clear();
    guiFrame_ = frame;
  }
  immediate_.push_back(std::move(cmd));
}

void UiSystem::runGuiPass() {
  // Clearing first keeps a second pass in the same frame from doubling the items. It also discards
  // anything added earlier in the frame, outside the pass.
  immediate_.clear();
  guiFrame_ = engine_->time().frameCount;
  engine_->dispatchGui();
}

void UiSystem::beginFrame() {
  // Captures whose component went away (destroyed or disabled) end without a click.
  std::erase_if(captures_, [](const Capture& c) {
    Behaviour* b = c.component.get();
    // No release is sent to the handler, and a later pointerUp for that pointer finds no capture
    // and does nothing.
    return !b || b->destroyed() || !b->isActiveAndEnabled();
  });
}

void UiSystem::render() { runGuiPass(); }

// ---------------------------------------------------------------------------------------------
// ui:: helpers

namespace ui {

namespace {
Engine* currentEngine() { return Engine::exists() ? &Engine::current() : nullptr; }

template <class T>
T* findComponentOn(std::string_view objectName) {
  // A missing engine, object or component all give null, so callers need only one check.
  Engine* e = currentEngine();
  if (!e) return nullptr;
  GameObject* o = e->find(objectName);
  return o ? o->getComponent<T>() : nullptr;
}
}  // namespace

// Skips hit testing, so it works on objects that are covered or off the screen. The first
// interactable Selectable is pressed and its result returned; with none, the answer is false.
bool clickObject(GameObject& object) {
  if (object.destroyed() || !object.activeInHierarchy()) return false;
  for (Selectable* s : object.getComponents<Selectable>())
    if (s->isInteractable()) return s->press();
  return false;
}

bool click(std::string_view objectName) {
  Engine* e = currentEngine();
  if (!e) return false;
  GameObject* o = e->find(objectName);
  if (!o) return false;
  return clickObject(*o);
}

Text* findText(std::string_view objectName) { return findComponentOn<Text>(objectName); }
Button* findButton(std::string_view objectName) { return findComponentOn<Button>(objectName); }
Toggle* findToggle(std::string_view objectName) { return findComponentOn<Toggle>(objectName); }
UiImage* findImage(std::string_view objectName) { return findComponentOn<UiImage>(objectName); }

bool isVisible(const GameObject& object) {
  if (object.destroyed() || !object.activeInHierarchy()) return false;
  // One disabled canvas on the object or above it is enough to hide it. The object's own graphic
  // is not examined, so its colour and enabled state play no part.
  for (const Transform* t = &object.transform(); t; t = t->parent())
    if (Canvas* c = t->gameObject().getComponent<Canvas>())
      if (!c->enabled()) return false;
  return detail::groupState(object).alpha > 0.0f;
}

void label(const Rect& rect, std::string_view text, const LabelStyle& style) {
  UiSystem* ui = UiSystem::current();
  if (!ui) return;
  UiDrawCommand cmd;
  cmd.kind = UiDrawCommand::Kind::Text;
  cmd.rect = rect;
  // The command keeps its own copy, since the caller's text may be gone by the time the list is
  // drawn.
  cmd.text = std::string(text);
  cmd.color = style.color;
  // Used as pixels with no canvas scale; zero or a negative size falls back to 14.
  cmd.fontPixels = static_cast<float>(style.fontSize > 0 ? style.fontSize : 14);
  cmd.alignment = style.alignment;
  cmd.bold = style.bold;
  cmd.wrap = style.wrap;
  ui->addImmediate(std::move(cmd));
}

void box(const Rect& rect, const Color& color) {
  UiSystem* ui = UiSystem::current();
  if (!ui) return;
  UiDrawCommand cmd;
  cmd.kind = UiDrawCommand::Kind::Rect;
  cmd.rect = rect;
  cmd.color = color;
  ui->addImmediate(std::move(cmd));
}

void drawTexture(const Rect& rect, const TexturePtr& texture, const Color& tint) {
  UiSystem* ui = UiSystem::current();
  if (!ui || !texture) return;
  UiDrawCommand cmd;
  cmd.kind = UiDrawCommand::Kind::Image;
  cmd.rect = rect;
  cmd.texture = texture;
  cmd.color = tint;
  ui->addImmediate(std::move(cmd));
}

// ---- builders

namespace {
RectTransform& addRect(GameObject& o) {
  // Reuses a transform that is already there, so the object does not end up with two.
  if (auto* rt = o.getComponent<RectTransform>()) return *rt;
  return o.addComponent<RectTransform>();
}
}  // namespace

GameObject& createCanvas(Scene& scene, std::string name, int sortOrder) {
  GameObject& o = scene.createObject(std::move(name));
  addRect(o);
  Canvas& c = o.addComponent<Canvas>();
  c.sortOrder = sortOrder;
  return o;
}

GameObject& createPanel(GameObject& parent, std::string name, Color color) {
  GameObject& o = parent.createChild(std::move(name));
  addRect(o).stretch();
  o.addComponent<UiImage>().color = color;
  return o;
}

GameObject& createImage(GameObject& parent, std::string name, glm::vec2 anchor, glm::vec2 position, glm::vec2 size,
                        Color color) {
  GameObject& o = parent.createChild(std::move(name));
  addRect(o).setAnchor(anchor, position, size);
  o.addComponent<UiImage>().color = color;
  return o;
}

GameObject& createText(GameObject& parent, std::string name, std::string text, int fontSize, glm::vec2 anchor,
                       glm::vec2 position, glm::vec2 size, TextAnchor alignment, Color color) {
  GameObject& o = parent.createChild(std::move(name));
  addRect(o).setAnchor(anchor, position, size);
  Text& t = o.addComponent<Text>();
  t.text = std::move(text);
  t.fontSize = fontSize;
  t.alignment = alignment;
  t.color = color;
  return o;
}

GameObject& createButton(GameObject& parent, std::string name, std::string label, glm::vec2 anchor, glm::vec2 position,
                         glm::vec2 size, Color color) {
  GameObject& o = parent.createChild(std::move(name));
  addRect(o).setAnchor(anchor, position, size);
  UiImage& bg = o.addComponent<UiImage>();
  bg.color = color;
  Button& b = o.addComponent<Button>();
  // Named explicitly, so the button's state tint falls on the background and not on the label.
  b.targetGraphic = Ref<Graphic>(&bg);
  GameObject& t = o.createChild("Text");
  addRect(t).stretch(6, 4, 6, 4);
  Text& text = t.addComponent<Text>();
  text.text = std::move(label);
  // The label takes 40% of the button's height but at least 12: a height of 50 gives 20, while 20
  // would give 8 and is raised to 12.
  text.fontSize = std::max(12, static_cast<int>(size.y * 0.4f));
  text.alignment = TextAnchor::MiddleCenter;
  return o;
}

GameObject& createToggle(GameObject& parent, std::string name, bool isOn, glm::vec2 anchor, glm::vec2 position,
                         glm::vec2 size) {
  GameObject& o = parent.createChild(std::move(name));
  addRect(o).setAnchor(anchor, position, size);
  UiImage& bg = o.addComponent<UiImage>();
  bg.color = Color::rgb8(230, 230, 230);
  Toggle& tg = o.addComponent<Toggle>();
  tg.targetGraphic = Ref<Graphic>(&bg);
  GameObject& mark = o.createChild("Checkmark");
  // A 20% margin on each side: a 40x40 toggle leaves 8 all round and a 24x24 mark.
  addRect(mark).stretch(size.x * 0.2f, size.y * 0.2f, size.x * 0.2f, size.y * 0.2f);
  UiImage& check = mark.addComponent<UiImage>();
  check.color = Color::rgb8(40, 160, 60);
  // Presses pass through the mark to the background beneath it.
  check.raycastTarget = false;
  tg.graphic = Ref<Graphic>(&check);
  tg.setIsOn(isOn, false);
  // Set directly as well, so a toggle that starts off shows no mark whatever setIsOn() did with
  // it.
  if (!isOn) check.setEnabled(false);
  return o;
}

}  // namespace ui
}  // namespace ql
