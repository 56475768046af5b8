// The UI layer: layout of anchors and pivots at several screen sizes, clicks by name and by
// pointer (topmost wins, blocked, disabled, inactive), toggles, button looks, group alpha,
// fills, sprites and raw images, the immediate-mode label and the UI font.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace ql {
namespace {

class UiTest : public test::EngineTest {
 protected:
  // At 1280x720 the canvas scale is 1, so in most tests a canvas unit is one pixel. The scene must
  // exist before the canvas is made in it.
  UiTest() {
    Screen::setSize(1280, 720);
    emptyScene();
    ui_ = std::make_unique<UiSystem>(engine());
    canvas_ = &ui::createCanvas(*engine().activeScene(), "Canvas");
  }
  ~UiTest() override { ui_.reset(); }

  // Moving the pivot to the bottom-left corner makes pos that corner, measured up from the bottom
  // of the parent. With pos (50, 50) and size (100, 100) on the canvas, the button covers pixels x
  // 50 to 150 and y 570 to 670. The listener keeps the raw clicks pointer, so the counter must
  // outlive any click on the button.
  GameObject& makeButton(GameObject& parent, const std::string& name, glm::vec2 pos, glm::vec2 size, int* clicks) {
    GameObject& b = ui::createButton(parent, name, name, {0, 0}, pos, size);
    b.getComponent<RectTransform>()->pivot = {0, 0};
    b.getComponent<Button>()->onClick.addListener([clicks] { ++*clicks; });
    return b;
  }

  std::unique_ptr<UiSystem> ui_;
  GameObject* canvas_ = nullptr;
};

void expectRect(const Rect& r, const Rect& want) {
  EXPECT_NEAR(r.x, want.x, 1e-3f);
  EXPECT_NEAR(r.y, want.y, 1e-3f);
  EXPECT_NEAR(r.width, want.width, 1e-3f);
  EXPECT_NEAR(r.height, want.height, 1e-3f);
}

struct LayoutCase {
  const char* what;
  glm::vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
  Rect at720;   // screen rect at 1280x720
  Rect at1080;  // screen rect at 1920x1080 (scale 1.5)
};

TEST_F(UiTest, AnchorsAndPivotsPlaceRectsAtTwoScreenSizes) {
  // The size is the span between the anchors plus sizeDelta. Stretched over the canvas with (-40,
  // -20) that gives 1280 - 40 = 1240 by 720 - 20 = 700, and the top strip has no vertical span, so
  // its height is the 80 alone.
  const LayoutCase cases[] = {
      {"centre point",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {200, 100},
       {540, 310, 200, 100},
       {810, 465, 300, 150}},
      {"bottom-left, pivot bottom-left",
       {0, 0},
       {0, 0},
       {0, 0},
       {10, 20},
       {100, 50},
       {10, 650, 100, 50},
       {15, 975, 150, 75}},
      {"top-right, pivot top-right",
       {1, 1},
       {1, 1},
       {1, 1},
       {-10, -10},
       {100, 50},
       {1170, 10, 100, 50},
       {1755, 15, 150, 75}},
      {"stretched with margins",
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {0, 0},
       {-40, -20},
       {20, 10, 1240, 700},
       {30, 15, 1860, 1050}},
      {"top strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 80}, {0, 0, 1280, 80}, {0, 0, 1920, 120}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject& o = canvas_->createChild(c.what);
    auto& rt = o.addComponent<RectTransform>();
    rt.anchorMin = c.anchorMin;
    rt.anchorMax = c.anchorMax;
    rt.pivot = c.pivot;
    rt.anchoredPosition = c.position;
    rt.sizeDelta = c.sizeDelta;
    // Each case sets the size again because the one before it left the screen at 1920x1080. The
    // same RectTransform is asked twice, so its rect has to follow the current screen.
    Screen::setSize(1280, 720);
    expectRect(rt.screenRect(), c.at720);
    Screen::setSize(1920, 1080);
    expectRect(rt.screenRect(), c.at1080);
  }
}

TEST_F(UiTest, ChildrenLayOutInsideTheirParentAndItsScale) {
  GameObject& panel = canvas_->createChild("Panel");
  auto& prt = panel.addComponent<RectTransform>();
  // Centred on (640, 360), the panel spans x 440 to 840 and y 260 to 460.
  prt.setAnchor({0.5f, 0.5f}, {0, 0}, {400, 200});
  GameObject& child = panel.createChild("Child");
  auto& crt = child.addComponent<RectTransform>();
  crt.setAnchor({1, 0}, {-10, 10}, {50, 50}, {1, 0});  // bottom-right corner, inset by 10
  expectRect(crt.screenRect(), {440 + 400 - 10 - 50, 360 + 100 - 10 - 50, 50, 50});
  // A parent scaled to half about its centre takes its children along.
  panel.transform().localScale = {0.5f, 0.5f, 1};
  expectRect(prt.screenRect(), {540, 310, 200, 100});
  // The inset and the size shrink with the panel, which now spans x 540 to 740 and y 310 to 410:
  // the child's left edge is 740 - 5 - 25 = 710 and its top 410 - 5 - 25 = 380.
  expectRect(crt.screenRect(), {540 + 200 - 5 - 25, 310 + 100 - 5 - 25, 25, 25});
}

TEST_F(UiTest, CanvasScaleBlendsWidthAndHeight) {
  Canvas* c = canvas_->getComponent<Canvas>();
  // Match 0 follows the width, 1 the height, and values between blend the two ratios as powers. At
  // 1280x1440 the ratios are 1 and 2, so a match of 0.5 gives the square root of 2, not the
  // average 1.5.
  const struct {
    int w, h;
    float match, scale;
  } cases[] = {{1280, 720, 0.5f, 1},  {2560, 1440, 0.5f, 2}, {1280, 1440, 0.5f, std::sqrt(2.0f)},
               {1280, 1440, 0.0f, 1}, {1280, 1440, 1.0f, 2}, {640, 720, 1.0f, 1}};
  for (const auto& k : cases) {
    Screen::setSize(k.w, k.h);
    c->matchWidthOrHeight = k.match;
    EXPECT_NEAR(c->scaleFactor(), k.scale, 1e-4f) << k.w << "x" << k.h << " match " << k.match;
  }
}

class Receiver : public Behaviour {
 public:
  int played = 0;
  // Starts at a value no test sends, so a call that never arrived can be told from one that did.
  int level = -1;
  // Binding gives the methods the names that addCall uses to reach them on this object.
  void awake() override {
    bind("OnPlay", &Receiver::onPlay);
    bind("SetLevel", &Receiver::setLevel);
  }
  void onPlay() { ++played; }
  void setLevel(int l) { level = l; }
};

TEST_F(UiTest, ClickByNameRunsListenersAndNamedOperations) {
  int clicks = 0;
  GameObject& b = makeButton(*canvas_, "PlayButton", {0, 0}, {100, 40}, &clicks);
  GameObject& target = engine().createObject("Menu");
  auto& r = target.addComponent<Receiver>();
  // The lambda from makeButton and both named calls hang on the same event, so one click has to
  // run all three, the last with its stored argument.
  b.getComponent<Button>()->onClick.addCall(target, "OnPlay");
  b.getComponent<Button>()->onClick.addCall(target, "SetLevel", 3);
  EXPECT_TRUE(ui::click("PlayButton"));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(r.played, 1);
  EXPECT_EQ(r.level, 3);
  EXPECT_FALSE(ui::click("NoSuchButton"));
}

TEST_F(UiTest, DisabledOrInactiveButtonsDoNotClick) {
  int clicks = 0;
  GameObject& b = makeButton(*canvas_, "B", {0, 0}, {100, 40}, &clicks);
  b.getComponent<Button>()->interactable = false;
  EXPECT_FALSE(ui::click("B"));
  // The button covers pixels y 680 to 720, so this tap hits it and is refused for its state, not
  // for missing.
  EXPECT_FALSE(ui_->tap({50, 700}));
  b.getComponent<Button>()->interactable = true;
  b.setActive(false);
  EXPECT_FALSE(ui::clickObject(b));
  b.setActive(true);
  canvas_->setActive(false);  // an inactive parent hides it too
  EXPECT_FALSE(ui::clickObject(b));
  canvas_->setActive(true);
  auto& group = b.addComponent<CanvasGroup>();
  group.interactable = false;
  EXPECT_FALSE(ui::clickObject(b));
  group.interactable = true;
  EXPECT_TRUE(ui::clickObject(b));
  // Every refused attempt above must have left the listener alone; only the last click counts.
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, TopmostGraphicTakesTheTap) {
  int under = 0, over = 0, otherCanvas = 0;
  makeButton(*canvas_, "Under", {0, 0}, {200, 200}, &under);
  makeButton(*canvas_, "Over", {50, 50}, {100, 100}, &over);  // later sibling: drawn above
  // Screen y is from the top: reference (100, 100) from the bottom-left is pixel (100, 620).
  EXPECT_TRUE(ui_->tap({100, 620}));
  EXPECT_EQ(over, 1);
  EXPECT_EQ(under, 0);
  // This is (10, 10) from the bottom-left, inside Under but outside Over, which starts at 50.
  EXPECT_TRUE(ui_->tap({10, 710}));
  EXPECT_EQ(under, 1);

  // A canvas with a higher sort order is above, even though it was made later or earlier.
  GameObject& top = ui::createCanvas(*engine().activeScene(), "Top", 5);
  makeButton(top, "OnTop", {0, 0}, {300, 300}, &otherCanvas);
  EXPECT_TRUE(ui_->tap({100, 620}));
  EXPECT_EQ(otherCanvas, 1);
  EXPECT_EQ(over, 1);
  // Changing the order on a live canvas must count from the next tap on, which goes to Over again.
  top.getComponent<Canvas>()->sortOrder = -1;
  EXPECT_TRUE(ui_->tap({100, 620}));
  EXPECT_EQ(over, 2);
}

TEST_F(UiTest, PanelsBlockTapsUnlessTheyAreNotRaycastTargets) {
  int clicks = 0;
  makeButton(*canvas_, "Behind", {0, 0}, {200, 200}, &clicks);
  GameObject& panel = ui::createPanel(*canvas_, "Overlay");
  // The panel has no button of its own, yet as the topmost graphic it swallows the tap instead of
  // passing it to the button behind.
  EXPECT_FALSE(ui_->tap({100, 620}));
  EXPECT_EQ(clicks, 0);
  panel.getComponent<UiImage>()->raycastTarget = false;
  EXPECT_TRUE(ui_->tap({100, 620}));
  // Made a target again first, so that the group's setting is what lets the next tap through.
  panel.getComponent<UiImage>()->raycastTarget = true;
  panel.addComponent<CanvasGroup>().blocksRaycasts = false;
  EXPECT_TRUE(ui_->tap({100, 620}));
  EXPECT_EQ(clicks, 2);
}

TEST_F(UiTest, PressDraggedOffTheButtonDoesNotClick) {
  int clicks = 0;
  GameObject& b = makeButton(*canvas_, "B", {0, 0}, {100, 100}, &clicks);
  // Press, move and release carry the same pointer id, which ties them into one gesture.
  ui_->pointerDown(-1, {50, 670});
  EXPECT_TRUE(b.getComponent<Button>()->isPressed());
  ui_->pointerMove(-1, {500, 300});
  ui_->pointerUp(-1, {500, 300});
  EXPECT_EQ(clicks, 0);
  ui_->pointerDown(-1, {50, 670});
  // The release is on another pixel but still on the button, so it clicks: the button has to
  // match, not the exact point.
  ui_->pointerUp(-1, {60, 660});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ToggleFlipsAndReportsItsValue) {
  GameObject& t = ui::createToggle(*canvas_, "Sound", true, {0.5f, 0.5f}, {0, 0}, {40, 40});
  std::vector<bool> seen;
  // Added after the toggle was created as on, so the list holds later changes only.
  t.getComponent<Toggle>()->onValueChanged.addListener([&](bool on) { seen.push_back(on); });
  GameObject& target = engine().createObject("Settings");
  target.addComponent<Receiver>();
  EXPECT_TRUE(ui::click("Sound"));
  EXPECT_FALSE(t.getComponent<Toggle>()->isOn());
  // Switching off disables the checkmark's image component, while the child object itself stays
  // and can still be found by name.
  EXPECT_FALSE(t.transform().find("Checkmark")->gameObject().getComponent<UiImage>()->enabled());
  EXPECT_TRUE(ui::click("Sound"));
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  t.getComponent<Toggle>()->setIsOn(true);  // no change: no event
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(UiTest, DrawListFollowsHierarchyWithTintsAndFills) {
  int clicks = 0;
  GameObject& bar = ui::createImage(*canvas_, "Bar", {0.5f, 0.5f}, {0, 0}, {400, 20}, Color::green());
  auto* img = bar.getComponent<UiImage>();
  img->type = ImageType::Filled;
  img->fillAmount = 0.25f;
  GameObject& b = makeButton(*canvas_, "B", {0, 0}, {100, 40}, &clicks);
  auto* button = b.getComponent<Button>();
  button->colors.pressedColor = Color(0.5f, 0.5f, 0.5f, 1);
  b.getComponent<UiImage>()->color = Color::white();
  // Held down without a release, so the draw list is built while the button shows its pressed
  // tint: white times 0.5.
  ui_->pointerDown(-1, {10, 710});

  const auto list = ui_->buildDrawList();
  // Siblings come in the order they were made and a parent before its children. The size is
  // asserted because the indexing below relies on it.
  ASSERT_EQ(list.size(), 3u);  // bar, button background, button label
  EXPECT_EQ(list[0].source, &bar);
  EXPECT_FLOAT_EQ(list[0].fillAmount, 0.25f);
  EXPECT_EQ(list[1].source, &b);
  EXPECT_FLOAT_EQ(list[1].color.r, 0.5f);  // pressed tint
  EXPECT_EQ(list[2].kind, UiDrawCommand::Kind::Text);
  EXPECT_EQ(list[2].text, "B");

  bar.setActive(false);
  EXPECT_EQ(ui_->buildDrawList().size(), 2u);
}

class FrameLabel : public Behaviour {
 public:
  void onGUI() override {
    // Whole-number arithmetic: at height 720 the font size is 72 and the label's height 1440 / 100
    // = 14, with the fraction dropped.
    const int h = Screen::height();
    ui::LabelStyle style;
    style.fontSize = h * 10 / 100;
    style.color = Color(0, 0, 0.5f, 1);
    ui::label(Rect(0, 0, static_cast<float>(Screen::width()), static_cast<float>(h * 2 / 100)), "12.0 ms (83 fps)",
              style);
  }
};

TEST_F(UiTest, ImmediateLabelsBelongToTheirFrame) {
  GameObject& o = engine().createObject("Fps");
  o.addComponent<FrameLabel>();
  engine().runFrames(2);
  ASSERT_EQ(ui_->immediateItems().size(), 1u);  // one pass per frame, no pile-up
  const UiDrawCommand& c = ui_->immediateItems()[0];
  EXPECT_EQ(c.text, "12.0 ms (83 fps)");
  EXPECT_FLOAT_EQ(c.fontPixels, 72.0f);
  EXPECT_EQ(c.rect, Rect(0, 0, 1280, 14));
  const auto list = ui_->buildDrawList();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back().text, "12.0 ms (83 fps)");  // above the tree
  o.setActive(false);
  // The items of the last frame stay until a new one runs, so a frame is needed for the label to
  // go.
  engine().runFrame();
  EXPECT_TRUE(ui_->immediateItems().empty());
}

TEST(UiTextTest, MeasuresWithTheRealFont) {
  // The bounds are loose on purpose-free pixel detail: a second line must add height but no width,
  // as the width is that of the widest line.
  const glm::vec2 one = ui::measureText("Loading", 20);
  const glm::vec2 two = ui::measureText("Loading\nLoading", 20);
  EXPECT_GT(one.x, 40.0f);
  EXPECT_LT(one.x, 120.0f);
  EXPECT_FLOAT_EQ(two.x, one.x);
  EXPECT_NEAR(two.y, one.y * 2, 1e-3f);
  EXPECT_GT(ui::measureText("WWWW", 20).x, ui::measureText("iiii", 20).x);  // proportional
}

TEST_F(UiTest, ButtonsLookNormalPressedOrDisabledUnderTheirGroupsAlpha) {
  int clicks = 0;
  GameObject& b = makeButton(*canvas_, "B", {0, 0}, {100, 40}, &clicks);
  auto* button = b.getComponent<Button>();
  button->colors.normalColor = Color(1, 1, 1, 1);
  button->colors.pressedColor = Color(0.5f, 0.5f, 0.5f, 1);
  button->colors.disabledColor = Color(0.2f, 0.2f, 0.2f, 0.5f);
  b.getComponent<UiImage>()->color = Color(1, 0, 0, 1);  // the tint multiplies the graphic's own colour
  // Builds a fresh draw list on each call, so it sees the state just applied. If the button is not
  // drawn it returns the clear colour, which fails every case.
  auto background = [&] {
    for (const UiDrawCommand& c : ui_->buildDrawList())
      if (c.source == &b) return c.color;
    return Color::clear();
  };
  // The cases build on one another and must stay in this order: the release needs the press before
  // it, and the faded group is added to a button already disabled. Its alpha is 1 * 0.5 from the
  // tint times 0.5 from the group, 0.25.
  const struct {
    const char* what;
    std::function<void()> apply;
    Color want;
  } cases[] = {
      {"normal", [] {}, Color(1, 0, 0, 1)},
      {"pressed",
       [&] {
         ui_->pointerDown(-1, {10, 710});
       },
       Color(0.5f, 0, 0, 1)},
      {"released",
       [&] {
         ui_->pointerUp(-1, {10, 710});
       },
       Color(1, 0, 0, 1)},
      {"disabled", [&] { button->interactable = false; }, Color(0.2f, 0, 0, 0.5f)},
      {"disabled under a half-faded group", [&] { b.addComponent<CanvasGroup>().alpha = 0.5f; },
       Color(0.2f, 0, 0, 0.25f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.apply();
    const Color got = background();
    EXPECT_FLOAT_EQ(got.r, c.want.r);
    EXPECT_FLOAT_EQ(got.g, c.want.g);
    EXPECT_FLOAT_EQ(got.a, c.want.a);
  }
  EXPECT_EQ(clicks, 1);  // the press and release above
}

TEST_F(UiTest, SpritesAndRawImagesCarryTheirTextureRegions) {
  const TexturePtr sheet = Texture::create(200, 100);
  GameObject& icon = ui::createImage(*canvas_, "Icon", {0.5f, 0.5f}, {0, 0}, {300, 300});
  auto* img = icon.getComponent<UiImage>();
  // The region is in pixels of the 200x100 sheet, so it becomes u and v from 0.5 to 1. Its 100x50
  // shape fitted into 300x300 gives 300x150, with the top at (720 - 150) / 2 = 285.
  img->sprite = Sprite::create(sheet, Rect(100, 50, 100, 50), {0.5f, 0.5f});
  img->preserveAspect = true;  // a 2:1 picture in a square: full width, half height, centred
  GameObject& raw = icon.createChild("Picture");
  raw.addComponent<RectTransform>().setAnchor({0.5f, 0.5f}, {0, 0}, {50, 50});
  auto& ri = raw.addComponent<RawImage>();
  ri.texture = sheet;
  // Given as x, y, width and height, but the draw command holds both corners: 0.25 + 0.5 puts the
  // right edge at 0.75.
  ri.uvRect = Rect(0.25f, 0, 0.5f, 1);
  GameObject& empty = canvas_->createChild("EmptyPicture");
  empty.addComponent<RawImage>();

  const auto list = ui_->buildDrawList();
  ASSERT_EQ(list.size(), 2u);  // a raw image without a texture is not drawn
  EXPECT_EQ(list[0].kind, UiDrawCommand::Kind::Image);
  EXPECT_EQ(list[0].texture, sheet);
  EXPECT_EQ(list[0].uv, glm::vec4(0.5f, 0.5f, 1, 1));
  EXPECT_EQ(list[0].rect, Rect(490, 285, 300, 150));
  EXPECT_EQ(list[1].source, &raw);
  EXPECT_EQ(list[1].uv, glm::vec4(0.25f, 0, 0.75f, 1));
  EXPECT_EQ(list[1].rect, Rect(615, 335, 50, 50));
  // The same component is drawn as soon as it has a texture, so the count rises from two to three.
  empty.getComponent<RawImage>()->texture = sheet;
  EXPECT_EQ(ui_->buildDrawList().size(), 3u);
}

TEST(UiTextTest, TheFontIsDejaVuSansFromFontsDejavuCore) {
  // Only the file name is compared, so the font's folder may differ between machines.
  EXPECT_EQ(std::filesystem::path(ui::fontPath()).filename(), "DejaVuSans.ttf");
  EXPECT_TRUE(std::filesystem::exists(ui::fontPath())) << "install fonts-dejavu-core";
}

}  // namespace
}  // namespace ql
