// The UI layer: colours, textures and sprites, the screen, canvases scaled from a reference
// resolution, rect transforms with anchors and pivots, images, raw images, texts, buttons,
// toggles, pointer handlers, the immediate-mode label, and the UI system that lays out, draws
// (as a flat draw list the window renders) and hit-tests the tree, headless or windowed.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace ql {

struct Image;

// =============================================================================================
// Basic types

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color yellow() { return {1, 0.92f, 0.016f, 1}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
  // From 0-255 components.
  static constexpr Color rgb8(int r, int g, int b, int a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
  constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr bool operator==(const Color&) const = default;
  glm::vec4 vec4() const { return {r, g, b, a}; }
  // Packed as ImGui's IM_COL32 (0xAABBGGRR).
  std::uint32_t packed() const;
};

// An axis-aligned rectangle. Screen rectangles are in pixels with the origin at the top-left
// corner and y growing downwards (as the immediate-mode GUI and the mouse position).
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  glm::vec2 size() const { return {width, height}; }
  // Half-open on the far edges, so two touching rectangles never both contain a point.
  bool contains(glm::vec2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
  bool operator==(const Rect&) const = default;
};

// =============================================================================================
// Textures and sprites

// Pixels in memory (RGBA, top row first). The window uploads them to the GPU on first use and
// again after every change; headless, only the pixels exist.
class Texture {
 public:
  Texture() = default;
  Texture(int width, int height);  // opaque white
  explicit Texture(Image image);
  static std::shared_ptr<Texture> create(int width, int height) { return std::make_shared<Texture>(width, height); }
  static std::shared_ptr<Texture> fromImage(Image image);
  // Decodes PNG or JPEG bytes into a new texture; nullptr (and *error) on bad data.
  static std::shared_ptr<Texture> fromBytes(const std::string& bytes, std::string* error = nullptr);
  // A small 1x1 white texture shared by untextured drawing.
  static const std::shared_ptr<Texture>& white();

  // Replaces the pixels with decoded PNG/JPEG bytes (the size follows the picture). Returns
  // false and keeps the old pixels on bad data.
  bool loadImage(const std::string& bytes, std::string* error = nullptr);
  void setPixels(Image image);
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return rgba_; }
  // Bumped by every change; the GPU copy is refreshed when it differs.
  std::uint64_t version() const { return version_; }
  std::string name;
  // Drawn into by a camera (Camera::targetTexture): the window gives it storage of its size
  // and never uploads its pixels over what the camera drew. Headless it keeps its pixels.
  bool renderTarget = false;
  // Sampled with nearest filtering (each texel a sharp block when drawn at a whole multiple of
  // its size, as the GIF views draw promotion GIFs); linear otherwise. Takes effect on the next
  // draw.
  bool nearestFilter = false;

  // Renderer-side handle (0 = not uploaded); set by the window only.
  unsigned gpuId = 0;
  std::uint64_t gpuVersion = 0;
  std::uint64_t gpuContext = 0;  // which GL context gpuId belongs to
  bool gpuNearest = false;       // the filter gpuId was last given
  ~Texture();

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> rgba_;
  std::uint64_t version_ = 1;
};
using TexturePtr = std::shared_ptr<Texture>;

// A region of a texture (pixels, origin top-left) with a pivot, as images show it.
struct Sprite {
  TexturePtr texture;
  Rect rect;  // in texture pixels
  glm::vec2 pivot{0.5f, 0.5f};
  float pixelsPerUnit = 100.0f;
  // The whole texture.
  static Sprite create(TexturePtr texture, glm::vec2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100.0f);
  static Sprite create(TexturePtr texture, Rect rect, glm::vec2 pivot, float pixelsPerUnit = 100.0f);
  explicit operator bool() const { return texture != nullptr; }
  // Texture coordinates (0-1, v downwards) of rect.
  glm::vec4 uv() const;
};

// =============================================================================================
// The screen

class Screen {
 public:
  // Size of the drawing surface in pixels (the window's, or the headless size: 1280x720
  // unless set).
  static int width();
  static int height();
  // Set by the window on open and resize; tests set it to lay out at other sizes.
  static void setSize(int width, int height);
  // "Never sleep" request of the game; the window turns off the screen saver while it is set.
  static void setNeverSleep(bool on);
  static bool neverSleep();
};

// =============================================================================================
// UI events: listeners (code) plus persistent calls (target object + operation name, delivered
// through GameObject::sendMessage, so buttons are wired by name as in the scene data).

class UiEvent {
 public:
  void addListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
  // target.sendMessage(operation, arg) when the event fires; a target that is gone is skipped.
  void addCall(Ref<GameObject> target, std::string operation, std::any arg = {});
  void removeAllListeners() { listeners_.clear(); }
  void clearCalls() { calls_.clear(); }
  // Runs every persistent call, then every listener. Returns the number of handlers reached
  // (a persistent call counts when its target had a receiver).
  int invoke();
  std::size_t size() const { return listeners_.size() + calls_.size(); }

 private:
  struct Call {
    Ref<GameObject> target;
    std::string operation;
    std::any arg;
  };
  std::vector<std::function<void()>> listeners_;
  std::vector<Call> calls_;
};

// The same carrying a bool (toggles): persistent calls without a fixed argument receive it.
class UiBoolEvent {
 public:
  void addListener(std::function<void(bool)> fn) { listeners_.push_back(std::move(fn)); }
  void addCall(Ref<GameObject> target, std::string operation);
  void addCall(Ref<GameObject> target, std::string operation, std::any fixedArg);
  void removeAllListeners() { listeners_.clear(); }
  void clearCalls() { calls_.clear(); }
  int invoke(bool value);
  std::size_t size() const { return listeners_.size() + calls_.size(); }

 private:
  struct Call {
    Ref<GameObject> target;
    std::string operation;
    std::any fixedArg;
  };
  std::vector<std::function<void(bool)>> listeners_;
  std::vector<Call> calls_;
};

// =============================================================================================
// Layout: canvases and rect transforms
//
// Anchors, pivots and anchored positions follow the usual UI convention: (0,0) is the
// bottom-left corner of the parent rectangle, (1,1) its top-right corner, y grows upwards, and
// positions and sizes are in reference units of the canvas (1280x720 by default). The computed
// screen rectangles are in pixels, origin top-left (see Rect).

class Canvas;

class RectTransform : public Behaviour {
 public:
  glm::vec2 anchorMin{0.5f, 0.5f};
  glm::vec2 anchorMax{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 anchoredPosition{0.0f, 0.0f};  // pivot relative to the anchors' reference point
  glm::vec2 sizeDelta{100.0f, 100.0f};     // size minus the anchors' span
  // The transform's localScale.x/y scale the rectangle about its pivot (pop-up animations).

  // Anchors at one point with a fixed size.
  void setAnchor(glm::vec2 anchor, glm::vec2 position, glm::vec2 size, glm::vec2 pivot_ = {0.5f, 0.5f});
  // Fills the parent, inset by the margins (left, bottom, right, top) in reference units.
  void stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
  void setSize(glm::vec2 size) { sizeDelta = size; }  // with point anchors

  // The rectangle in the parent's space, in reference units, bottom-left origin, y up.
  Rect rectInParent() const;
  // The rectangle's size in reference units.
  glm::vec2 size() const;
  // The rectangle on the screen in pixels (origin top-left); the layout of the whole chain of
  // parents is recomputed, so it is correct at any moment and at any screen size. Turns about
  // the transform's Z axis (localRotation) spin a rectangle about its pivot and carry its
  // children round with it: screenRect is then the rectangle as if unturned, placed where its
  // pivot ends up, and screenTurn the angle it is drawn at.
  Rect screenRect() const;
  // The whole turn of the rectangle on the screen: radians, counter-clockwise as seen.
  float screenTurn() const;
  // The pivot's point on the screen in pixels (origin top-left).
  glm::vec2 screenPivot() const;
  // The canvas this belongs to (nearest ancestor, itself included), or nullptr.
  Canvas* canvas() const;
  // The nearest ancestor's RectTransform (not itself), or nullptr.
  RectTransform* parentRect() const;
};

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

// The root of a UI tree. Drawn above the 3D scene, canvases in ascending sortOrder (later
// ones on top, and hit first).
class Canvas : public Behaviour {
 public:
  ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
  glm::vec2 referenceResolution{1280.0f, 720.0f};
  // 0 matches the width, 1 the height, between them a logarithmic blend.
  float matchWidthOrHeight = 0.5f;
  float constantScale = 1.0f;  // with ConstantPixelSize
  int sortOrder = 0;

  // Pixels per reference unit at the current screen size.
  float scaleFactor() const;
  // Size of the canvas in reference units (screen size / scaleFactor).
  glm::vec2 size() const;
  void awake() override;  // adds a full-screen RectTransform when the object has none
};

// Groups alpha and interactivity over a subtree (fading panels, blocking a panel's buttons).
class CanvasGroup : public Behaviour {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
};

// =============================================================================================
// Graphics

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

// A drawn element of the tree; raycastTarget graphics receive (and block) pointer hits.
class Graphic : public Behaviour {
 public:
  Color color = Color::white();
  bool raycastTarget = true;
  RectTransform& rectTransform() const;  // added on the object on first use when missing
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

// An image (a sprite or a plain colour). Named UiImage because ql::Image is a picture's pixels.
class UiImage : public Graphic {
 public:
  Sprite sprite;  // none: a plain coloured rectangle
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial360: 0 bottom, 1 right,
  // 2 top, 3 left.
  int fillOrigin = 0;
  float fillAmount = 1.0f;  // 0-1
  bool fillClockwise = true;
  bool preserveAspect = false;
};

class RawImage : public Graphic {
 public:
  TexturePtr texture;
  Rect uvRect{0, 0, 1, 1};  // texture coordinates shown (0-1, v downwards)
  bool circular = false;    // only the disc inscribed in the rectangle is drawn (a round map)
};

class Text : public Graphic {
 public:
  std::string text;
  int fontSize = 14;  // in reference units (scaled with the canvas)
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool bold = false;
  float lineSpacing = 1.0f;
  bool wrap = true;
  Text() { raycastTarget = false; }
};

// =============================================================================================
// Pointer input on the tree

struct PointerEvent {
  int pointerId = 0;         // -1 left mouse button, 0.. touches
  glm::vec2 position{0.0f};  // screen pixels, origin top-left
  glm::vec2 delta{0.0f};     // since the last event of this pointer
  glm::vec2 pressPosition{0.0f};
};

// Components that take pointer presses, drags and releases (on-screen joystick, buttons).
// The UI system sends a press to the first handler found from the topmost hit graphic up
// through its parents; that handler keeps the pointer until it is released.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void onPointerDown(const PointerEvent&) {}
  virtual void onDrag(const PointerEvent&) {}
  // inside: the pointer is released over this handler's object.
  virtual void onPointerUp(const PointerEvent&, bool /*inside*/) {}
};

struct ColorBlock {
  Color normalColor = Color::white();
  Color highlightedColor = Color::rgb8(245, 245, 245);
  Color pressedColor = Color::rgb8(200, 200, 200);
  Color disabledColor = Color::rgb8(200, 200, 200, 128);
  float colorMultiplier = 1.0f;
};

// Base of buttons and toggles: interactivity and the tint of the target graphic.
class Selectable : public Behaviour, public PointerHandler {
 public:
  bool interactable = true;
  ColorBlock colors;
  Ref<Graphic> targetGraphic;  // tinted by state; defaults to a Graphic on the same object
  // Interactable, enabled, active in the hierarchy and not inside a non-interactable group.
  bool isInteractable() const;
  bool isPressed() const { return pressed_; }
  // The tint for the current state.
  Color stateColor() const;
  void onPointerDown(const PointerEvent&) override;
  void onPointerUp(const PointerEvent&, bool inside) override;
  void onDisable() override { pressed_ = false; }
  // Performs the click as a tap on the object would. False when not interactable.
  virtual bool press() = 0;
  // Ends a press begun by onPointerDown; clicks when inside. True when a click handler ran.
  bool endPress(bool inside);

 protected:
  bool pressed_ = false;
};

class Button : public Selectable {
 public:
  UiEvent onClick;
  bool press() override;
};

class Toggle : public Selectable {
 public:
  UiBoolEvent onValueChanged;
  Ref<Graphic> graphic;  // the check mark, shown while on
  bool isOn() const { return isOn_; }
  // Fires onValueChanged when the value changes (and sendCallback).
  void setIsOn(bool on, bool sendCallback = true);
  bool press() override;  // flips isOn
  void start() override;

 private:
  bool isOn_ = true;
};

// =============================================================================================
// Drawing: the tree becomes a flat list of commands each frame (also headless, for tests)

struct UiDrawCommand {
  enum class Kind { Rect, Image, Text };
  Kind kind = Kind::Rect;
  Rect rect;                 // screen pixels
  Color color;               // final colour (tints and group alpha applied)
  TexturePtr texture;        // Image
  glm::vec4 uv{0, 0, 1, 1};  // u0, v0, u1, v1
  ImageType imageType = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;
  float fillAmount = 1.0f;
  bool fillClockwise = true;
  std::string text;  // Text
  float fontPixels = 14.0f;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool bold = false;
  bool wrap = true;
  // Simple rectangles and images turned by their rect transforms: radians, counter-clockwise
  // as seen, about pivot (screen pixels). Filled images and texts are drawn unturned.
  float rotation = 0.0f;
  glm::vec2 pivot{0.0f};
  bool circular = false;               // Image: only the inscribed disc (RawImage::circular)
  const GameObject* source = nullptr;  // nullptr for immediate-mode items
};

// =============================================================================================
// The UI system

class UiSystem : public EngineSystem {
 public:
  // Attaches itself to the engine (and detaches when destroyed).
  explicit UiSystem(Engine& engine);
  ~UiSystem() override;
  // The system of the running engine (the one most recently created and alive), or nullptr.
  static UiSystem* current();
  Engine& engine() const { return *engine_; }

  // Pointer input in screen pixels (the window and scripted input call these).
  void pointerDown(int pointerId, glm::vec2 position);
  void pointerMove(int pointerId, glm::vec2 position);
  void pointerUp(int pointerId, glm::vec2 position);
  // The topmost raycast-target graphic at a point (active, enabled, visible canvases), or nullptr.
  Graphic* raycast(glm::vec2 position) const;
  // The selectable a tap at a point reaches, or nullptr (blocked or nothing there).
  Selectable* selectableAt(glm::vec2 position) const;
  // Taps at a point: a press and a release there. True when a click handler ran.
  bool tap(glm::vec2 position);

  // Every canvas of the loaded scenes in drawing order; every graphic in drawing order.
  std::vector<Canvas*> canvases() const;
  std::vector<Graphic*> graphicsInDrawOrder() const;
  // The tree and this frame's immediate-mode items as draw commands, back to front.
  std::vector<UiDrawCommand> buildDrawList() const;

  // Immediate-mode items of the current frame (cleared when a new GUI pass begins).
  void addImmediate(UiDrawCommand cmd);
  const std::vector<UiDrawCommand>& immediateItems() const { return immediate_; }
  // Clears the last pass's items and runs onGUI of every active component (render() does it
  // once a frame, headless too).
  void runGuiPass();

  // Keyboard-less menus (a gamepad): one selectable has the focus, drawn with a frame. Moving
  // it goes to the nearest reachable interactable selectable in that direction (screen
  // pixels, y down); with no focus yet, or the focused one gone, it takes the topmost-left
  // one. pressFocused clicks it (true when a click handler ran).
  void moveFocus(glm::vec2 direction);
  bool pressFocused();
  Selectable* focused() const;
  void clearFocus();

  void beginFrame() override;
  void render() override;
  void objectDestroyed(GameObject& object) override;

 private:
  std::vector<Selectable*> focusCandidates() const;
  void appendFocusFrame(std::vector<UiDrawCommand>& list) const;
  Ref<Behaviour> focus_;
  struct Capture {
    int pointerId;
    Ref<Behaviour> component;  // the handler's component (it may go away mid-press)
    PointerHandler* handler;
    glm::vec2 pressPosition;
    glm::vec2 lastPosition;
  };
  // The pointer handler a press at a point reaches, and its component.
  PointerHandler* handlerAt(glm::vec2 position, Behaviour** component) const;
  Engine* engine_;
  std::vector<Capture> captures_;
  std::vector<UiDrawCommand> immediate_;
  std::int64_t guiFrame_ = -1;
  UiSystem* previous_ = nullptr;
};

namespace ui {

// ---- headless access for tests and scripted input
// Clicks the Button or Toggle on the first active object of that name. True when a click
// handler ran (false: no such object, inactive, not interactable or nothing to call).
bool click(std::string_view objectName);
bool clickObject(GameObject& object);
// The Text on the first active object of that name, or nullptr.
Text* findText(std::string_view objectName);
Button* findButton(std::string_view objectName);
Toggle* findToggle(std::string_view objectName);
UiImage* findImage(std::string_view objectName);
// Visible: active in the hierarchy, under an enabled canvas.
bool isVisible(const GameObject& object);

// ---- immediate-mode items, for onGUI (rectangles in screen pixels, origin top-left)
struct LabelStyle {
  int fontSize = 0;  // pixels; 0 = 14
  Color color = Color::white();
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool bold = false;
  bool wrap = true;
};
void label(const Rect& rect, std::string_view text, const LabelStyle& style = {});
void box(const Rect& rect, const Color& color);
void drawTexture(const Rect& rect, const TexturePtr& texture, const Color& tint = Color::white());

// ---- builders for scene code: each makes a child object with a RectTransform and parts
// A root object with a Canvas (sortOrder) in the scene.
GameObject& createCanvas(Scene& scene, std::string name, int sortOrder = 0);
// A child that fills its parent.
GameObject& createPanel(GameObject& parent, std::string name, Color color = Color(0, 0, 0, 0.5f));
GameObject& createImage(GameObject& parent, std::string name, glm::vec2 anchor, glm::vec2 position, glm::vec2 size,
                        Color color = Color::white());
GameObject& createText(GameObject& parent, std::string name, std::string text, int fontSize, glm::vec2 anchor,
                       glm::vec2 position, glm::vec2 size, TextAnchor alignment = TextAnchor::MiddleCenter,
                       Color color = Color::white());
// A button with a UiImage background and a child Text "Text" carrying label.
GameObject& createButton(GameObject& parent, std::string name, std::string label, glm::vec2 anchor, glm::vec2 position,
                         glm::vec2 size, Color color = Color::rgb8(60, 60, 70));
// A toggle with a background UiImage and a child check mark UiImage "Checkmark".
GameObject& createToggle(GameObject& parent, std::string name, bool isOn, glm::vec2 anchor, glm::vec2 position,
                         glm::vec2 size);

// Path of the UI font (DejaVu Sans).
const std::string& fontPath();
// Width and height in pixels of text at a font size (the font's real metrics when it can be
// read, else an estimate); used for alignment, headless too.
glm::vec2 measureText(std::string_view text, float fontPixels, bool bold = false);

}  // namespace ui
}  // namespace ql
