// The UI font atlas and text measuring.
#include "platform/ui/font.h"

#include <algorithm>
#include <cfloat>
#include <memory>

#include <imgui.h>

#include "platform/log.h"
#include "platform/ui.h"
#include "platform/web.h"

namespace ql {
namespace detail {

namespace {
// Builds one process-wide atlas of regular and bold fonts baked at three sizes, and uses it to
// measure text and break it into lines. The atlas is loaded the first time fonts() is called, and
// every other function reaches it through that call. layoutText picks a font with pickFont and
// measures each piece with widthOf, and ui::measureText sums up the result as one box. If the
// atlas is not usable, pickFont gives null and widths are estimated from the character count, so
// layout still gets numbers.
constexpr float kSizes[] = {18.0f, 36.0f, 72.0f};

struct Fonts {
  ImFontAtlas atlas;
  ImFont* regular[3] = {nullptr, nullptr, nullptr};
  ImFont* bold[3] = {nullptr, nullptr, nullptr};
  bool ok = false;
  Fonts() {
    const std::string& path = ui::fontPath();
    // Swaps the extension for a suffix: ".../DejaVuSans.ttf" becomes ".../DejaVuSans-Bold.ttf".
    const std::string boldPath = path.substr(0, path.rfind('.')) + "-Bold.ttf";
    if (!fileExists(path)) {
      // Words stay readable (if plainer) rather than vanishing from every screen.
      log::warning("UI font " + path + " not found (Debian package fonts-dejavu-core); using the built-in font");
      ImFont* builtin = atlas.AddFontDefault();
      // All six slots share the one built-in font, so pickFont needs no special case for any size
      // or weight.
      for (int i = 0; i < 3; ++i) regular[i] = bold[i] = builtin;
      ok = atlas.Build() && builtin != nullptr;
      return;
    }
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    for (int i = 0; i < 3; ++i) regular[i] = atlas.AddFontFromFileTTF(path.c_str(), kSizes[i], &cfg);
    const bool haveBold = fileExists(boldPath);
    // A missing bold file falls back to the regular font of the same size, so bold text is still
    // drawn.
    for (int i = 0; i < 3; ++i)
      bold[i] = haveBold ? atlas.AddFontFromFileTTF(boldPath.c_str(), kSizes[i], &cfg) : regular[i];
    // Build has to come after all the fonts are added, because it packs their glyphs into one
    // texture.
    ok = atlas.Build() && regular[0] != nullptr;
  }
};

Fonts& fonts() {
  static Fonts f;
  return f;
}
}  // namespace

ImFontAtlas& fontAtlas() { return fonts().atlas; }
bool fontAvailable() { return fonts().ok; }

ImFont* pickFont(float px, bool bold) {
  Fonts& f = fonts();
  if (!f.ok) return nullptr;
  ImFont** set = bold ? f.bold : f.regular;
  // kSizes must stay in ascending order, so that the first match is the smallest font that is
  // large enough. The 0.9 allows slight enlargement: 19 px needs 17.1 and takes the 18 font, 21 px
  // needs 18.9 and takes 36, and 100 px runs past the end to 72.
  for (int i = 0; i < 3; ++i)
    if (kSizes[i] >= px * 0.9f) return set[i];
  return set[2];
}

float lineHeight(float px) { return px * 1.17f; }

namespace {
float estimateWidth(std::string_view s, float px) {
  // Counts UTF-8 code points (continuation bytes do not start a glyph).
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  // An accented letter stored in two bytes counts once, so at 20 px it is taken to be 11 wide.
  return static_cast<float>(n) * px * 0.55f;
}

float widthOf(ImFont* font, std::string_view s, float px) {
  if (!font) return estimateWidth(s, px);
  // FLT_MAX and 0 turn off ImGui's own width limit and wrapping. The end pointer is passed because
  // a string_view need not end in a null byte.
  return font->CalcTextSizeA(px, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
}
}  // namespace

std::vector<TextLine> layoutText(std::string_view text, float px, bool bold, float wrapWidth) {
  std::vector<TextLine> lines;
  ImFont* font = pickFont(px, bold);
  std::size_t start = 0;
  // The "<=" lets an empty text give one empty line, and "a\n" give "a" followed by an empty line.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view para = text.substr(start, nl - start);
    // Drops the carriage return of a "\r\n" ending, so it is neither measured nor drawn.
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    if (wrapWidth <= 0 || widthOf(font, para, px) <= wrapWidth) {
      lines.push_back({std::string(para), widthOf(font, para, px)});
    } else {
      // Greedy word wrap; a single word wider than the line stays whole.
      std::string current;
      std::size_t i = 0;
      while (i < para.size()) {
        std::size_t sp = para.find(' ', i);
        if (sp == std::string_view::npos) sp = para.size();
        std::string_view word = para.substr(i, sp - i);
        std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
        // The check for an empty line lets the first word through at any width; otherwise an empty
        // line would be pushed before it.
        if (!current.empty() && widthOf(font, candidate, px) > wrapWidth) {
          lines.push_back({current, widthOf(font, current, px)});
          current = std::string(word);
        } else {
          current = std::move(candidate);
        }
        // Steps over one space only. A second space in a row yields an empty word, which keeps the
        // gap inside a line, while leading spaces of a wrapped paragraph are lost.
        i = sp + 1;
      }
      // The loop only pushes a line when the next word does not fit, so the last one is still
      // pending here.
      lines.push_back({current, widthOf(font, current, px)});
    }
    if (nl == text.size()) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace detail

namespace ui {

const std::string& fontPath() {
  static const std::string kPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  return kPath;
}

glm::vec2 measureText(std::string_view text, float fontPixels, bool bold) {
  // A wrap width of 0 turns wrapping off, so only '\n' breaks lines. Empty text still measures one
  // line high.
  const auto lines = detail::layoutText(text, fontPixels, bold, 0.0f);
  float w = 0;
  for (const auto& l : lines) w = std::max(w, l.width);
  return {w, detail::lineHeight(fontPixels) * static_cast<float>(lines.size())};
}

}  // namespace ui
}  // namespace ql
