// The UI font (DejaVu Sans through an ImGui font atlas): picking a baked size, measuring and
// breaking text into lines. Shared by layout (headless too) and the window's renderer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

struct ImFont;
struct ImFontAtlas;

namespace ql::detail {

struct TextLine {
  std::string text;
  float width = 0;
};

// The process-wide atlas (built on first use); nullptr fonts when the TTF cannot be read.
ImFontAtlas& fontAtlas();
bool fontAvailable();
// The baked font closest above px (else the largest), regular or bold.
ImFont* pickFont(float px, bool bold);
// Lines of text at px, broken at '\n' and, when wrapWidth > 0, at word boundaries.
std::vector<TextLine> layoutText(std::string_view text, float px, bool bold, float wrapWidth);
float lineHeight(float px);

}  // namespace ql::detail
