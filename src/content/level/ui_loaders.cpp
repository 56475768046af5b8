// The UI component loaders: screens laid out as data with the level format (Rect, Image, Text,
// Button, Click), in the shared palette.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "content/level/level_loader.h"
#include "content/ui_kit.h"
#include "platform/ui.h"

namespace quillon {

namespace {

// Builds UI elements from level entries, so that screens can use the same object and parent format
// as levels. Rect, Image, Text and Button share one RectTransform per object through a helper that
// adds it only if it is missing. Colours are given either as a palette name or as 0-255 numbers.
// Order within an object matters: Rect should precede Button, whose default font size comes from
// the height, and Button must precede Click. A Click connects the button to an object that the
// level has already created.
ql::Color uiColor(const ql::DataTable& f, std::string_view key, ql::Color fallback) {
  if (!f.has(key)) return fallback;
  // Built once and searched in order. The names also appear in the error text below, so a new
  // colour added here is offered there as well.
  static const std::vector<std::pair<const char*, ql::Color>> palette = {
      {"backdrop", ui_kit::kBackdrop}, {"night", ui_kit::kNight}, {"card", ui_kit::kCard},   {"frame", ui_kit::kFrame},
      {"green", ui_kit::kGreen},       {"tick", ui_kit::kTick},   {"blue", ui_kit::kBlue},   {"red", ui_kit::kRed},
      {"dark_red", ui_kit::kDarkRed},  {"gold", ui_kit::kGold},   {"grey", ui_kit::kGrey},   {"title", ui_kit::kTitle},
      {"paper", ui_kit::kPaper},       {"label", ui_kit::kLabel}, {"white", ql::Color::white()}};
  // Stays empty when the field is not text. requiredText then throws, the catch swallows that
  // error, and the value is read again as a list of numbers.
  std::optional<std::string> text;
  try {
    text = f.requiredText(key);
  } catch (const ql::DataError&) {
    // Not a name: the numbers below say what is wrong with it.
  }
  if (text) {
    const std::string& name = *text;
    for (const auto& [n, c] : palette)
      if (name == n) return c;
    std::vector<std::string> names;
    for (const auto& entry : palette) names.emplace_back(entry.first);
    f.fail(key, fmt::format("no colour \"{}\" (one of {}, or [r, g, b, a])", name, fmt::join(names, ", ")));
  }
  // The key is known to be present here, so the empty-list fallback used for absent fields is not
  // needed before indexing c.
  const std::vector<double> c = f.numbers(key, 3, 4);
  for (double v : c)
    if (v < 0 || v > 255) f.fail(key, "components are 0 to 255");
  const auto byte = [](double v) { return static_cast<float>(v) / 255.0f; };
  return {byte(c[0]), byte(c[1]), byte(c[2]), c.size() == 4 ? byte(c[3]) : 1.0f};
}

glm::vec2 vec2(const ql::DataTable& f, std::string_view key, glm::vec2 fallback) {
  const std::vector<double> v = f.numbers(key, 2, 2);
  if (v.empty()) return fallback;
  return {static_cast<float>(v[0]), static_cast<float>(v[1])};
}

// Lets Rect, Image, Text and Button come in any order without adding a second RectTransform to the
// object.
ql::RectTransform& rectOf(ql::GameObject& o) {
  ql::RectTransform* r = o.getComponent<ql::RectTransform>();
  return r ? *r : o.addComponent<ql::RectTransform>();
}

void loadRect(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  ql::RectTransform& r = rectOf(o);
  if (f.has("stretch")) {
    const std::vector<double> m = f.numbers("stretch", 4, 4);
    r.stretch(static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]), static_cast<float>(m[3]));
    // Returns before anchor, size and position are read. Giving any of them together with stretch
    // leaves them unread, and loadLevel reports them.
    return;
  }
  const glm::vec2 anchor = vec2(f, "anchor", {0.5f, 0.5f});
  if (anchor.x < 0 || anchor.x > 1 || anchor.y < 0 || anchor.y > 1) f.fail("anchor", "anchors are 0 to 1");
  const glm::vec2 size = vec2(f, "size", {100, 100});
  if (size.x < 0 || size.y < 0) f.fail("size", "a size is not negative");
  r.setAnchor(anchor, vec2(f, "position", {0, 0}), size);
}

void loadImage(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  rectOf(o);
  ql::UiImage& image = o.addComponent<ql::UiImage>();
  image.color = uiColor(f, "color", ql::Color::white());
  image.raycastTarget = f.flag("raycast", true);
}

ql::TextAnchor alignment(const ql::DataTable& f) {
  const std::string a = f.text("align", "center");
  if (a == "left") return ql::TextAnchor::MiddleLeft;
  if (a == "center") return ql::TextAnchor::MiddleCenter;
  if (a == "right") return ql::TextAnchor::MiddleRight;
  // Ends the function without a return value, so it depends on fail throwing.
  f.fail("align", fmt::format("no alignment \"{}\" (left, center, right)", a));
}

void loadText(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  rectOf(o);
  ql::Text& t = o.addComponent<ql::Text>();
  t.text = f.text("text", "");
  t.fontSize = f.integer("font_size", 24, 6, 200);
  t.color = uiColor(f, "color", ui_kit::kLabel);
  t.alignment = alignment(f);
  t.bold = f.flag("bold", false);
}

void loadButton(ql::GameObject& o, const ql::DataTable& f, LevelContext&) {
  ql::RectTransform& r = rectOf(o);
  ql::UiImage& bg = o.addComponent<ql::UiImage>();
  bg.color = uiColor(f, "color", ql::Color::rgb8(60, 60, 70));
  ql::Button& b = o.addComponent<ql::Button>();
  // The button's graphic is the background image added just above, not the label.
  b.targetGraphic = ql::Ref<ql::Graphic>(&bg);
  // The label is created directly and not entered in the level's names, so a parent or target
  // field cannot find it through this object.
  ql::GameObject& label = o.createChild("Text");
  label.addComponent<ql::RectTransform>().stretch(6, 4, 6, 4);
  ql::Text& text = label.addComponent<ql::Text>();
  text.text = f.text("label", "");
  // The default is two fifths of the button's height, cut to a whole number and at least 12: a
  // height of 64 gives 25, and a height of 20 gives 8, raised to 12. The height is the one set so
  // far, so a Rect placed after the Button does not change it.
  text.fontSize = f.integer("font_size", std::max(12, static_cast<int>(r.sizeDelta.y * 0.4f)), 6, 200);
  text.alignment = ql::TextAnchor::MiddleCenter;
}

void loadClick(ql::GameObject& o, const ql::DataTable& f, LevelContext& level) {
  if (!o.getComponent<ql::Button>()) f.fail("type", "a Click needs a Button before it on the object");
  const std::string targetName = f.requiredText("target");
  // Finds objects created so far, including this one, since loadLevel records the name before it
  // runs the components. For a repeated name the latest object wins.
  ql::GameObject* target = level.find(targetName);
  if (!target) f.fail("target", fmt::format("no earlier object is named \"{}\"", targetName));
  const std::string operation = f.requiredText("operation");
  if (f.has("argument"))
    ui_kit::wire(o, *target, operation.c_str(), f.requiredText("argument"));
  else
    ui_kit::wire(o, *target, operation.c_str());
}

}  // namespace

void addUiComponentLoaders(ComponentLoaders& loaders) {
  loaders.add("Rect", loadRect);
  loaders.add("Image", loadImage);
  loaders.add("Text", loadText);
  loaders.add("Button", loadButton);
  loaders.add("Click", loadClick);
}

}  // namespace quillon
