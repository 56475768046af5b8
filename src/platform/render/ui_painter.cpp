// Paints the UI draw list with ImGui: rectangles, images with horizontal, vertical and radial
// fill, and aligned, wrapped text in the UI font.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <imgui.h>

#include "platform/render/renderer.h"
#include "platform/ui/font.h"

namespace ql::detail {

namespace {
// Turns the UI's list of draw commands into ImGui vertices, in list order, so a later command
// covers an earlier one. paintUi picks the path by kind and image type: text goes to the text
// painter, discs and radial fills become triangle fans, turned images a quad, and the rest plain
// rectangles, cut down first when they have a linear fill. Positions are in the draw list's own
// units with y down, and the texture coordinates are cut or turned together with the shape, so a
// partly filled image is cropped and not squeezed.
constexpr float kPi = 3.14159265358979f;

// A null texture becomes the white one, which leaves the vertex colour as it is, so untextured
// shapes share the textured path. ImGui's OpenGL backend reads the id back as a texture name.
ImTextureID textureId(const TexturePtr& t) {
  Texture& tex = t ? *t : *Texture::white();
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(ensureTexture(tex)));
}

// The fraction of the rectangle a linear fill shows, and the matching texture coordinates.
void linearFill(const UiDrawCommand& c, ImVec2& p0, ImVec2& p1, ImVec2& uv0, ImVec2& uv1) {
  // The same fraction cuts position and texture coordinate. With x from 100 to 300, u from 0 to 1
  // and f = 0.25, a fill from the right starts at x = 250 and u = 0.75.
  const float f = c.fillAmount;
  if (c.fillMethod == FillMethod::Horizontal) {
    if (c.fillOrigin == 1) {  // from the right
      p0.x = p1.x - (p1.x - p0.x) * f;
      uv0.x = uv1.x - (uv1.x - uv0.x) * f;
    } else {
      p1.x = p0.x + (p1.x - p0.x) * f;
      uv1.x = uv0.x + (uv1.x - uv0.x) * f;
    }
  } else {
    // Any origin other than 1 grows from the bottom: with y from 0 to 100 and f = 0.25 the strip
    // runs from 75 to 100.
    if (c.fillOrigin == 1) {  // from the top
      p1.y = p0.y + (p1.y - p0.y) * f;
      uv1.y = uv0.y + (uv1.y - uv0.y) * f;
    } else {
      p0.y = p1.y - (p1.y - p0.y) * f;
      uv0.y = uv1.y - (uv1.y - uv0.y) * f;
    }
  }
}

void radialFill(ImDrawList& dl, const UiDrawCommand& c, ImTextureID tex, ImU32 col) {
  const glm::vec2 center = c.rect.center();
  const glm::vec2 half(c.rect.width * 0.5f, c.rect.height * 0.5f);
  // Start directions on screen (y down): bottom, right, top, left.
  static const glm::vec2 kStart[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  const glm::vec2 start = kStart[std::clamp(c.fillOrigin, 0, 3)];
  // The sign gives the direction; pointAt turns clockwise on screen for a positive angle, so
  // bottom, clockwise, goes to the left first.
  const float sweep = 2 * kPi * c.fillAmount * (c.fillClockwise ? 1.0f : -1.0f);
  constexpr int kMaxSegments = 64;
  // Steps stay near 5.6 degrees whatever the fill: 0.25 gives 16 segments over 90 degrees, and its
  // 8th end lies on a corner. At least one segment keeps the division by segments below valid.
  const int segments = std::max(1, static_cast<int>(std::ceil(kMaxSegments * c.fillAmount)));
  auto pointAt = [&](float a) {
    // Rotating clockwise on a y-down screen is the usual rotation formula.
    const glm::vec2 d(start.x * std::cos(a) - start.y * std::sin(a), start.x * std::sin(a) + start.y * std::cos(a));
    // The larger component of a unit vector is at least about 0.707, so the division is never by
    // zero. At 45 degrees (0.707, 0.707) becomes (1, 1), the corner.
    const float m = std::max(std::abs(d.x), std::abs(d.y));
    return center + (d / m) * half;  // onto the rectangle's edge (corners at 45 degrees)
  };
  auto uvAt = [&](glm::vec2 p) {
    // A rectangle without width or height gets coordinate 0 here instead of a division by zero.
    const float tx = c.rect.width > 0 ? (p.x - c.rect.x) / c.rect.width : 0;
    const float ty = c.rect.height > 0 ? (p.y - c.rect.y) / c.rect.height : 0;
    return ImVec2(c.uv.x + (c.uv.z - c.uv.x) * tx, c.uv.y + (c.uv.w - c.uv.y) * ty);
  };
  dl.PushTextureID(tex);
  // The counts must match what is written below: three indices a triangle, and the centre plus
  // segments + 1 rim points.
  dl.PrimReserve(segments * 3, segments + 2);
  // Read after PrimReserve, which may start a new vertex offset and reset this index, and before
  // the first PrimWriteVtx, which advances it.
  const auto base = static_cast<ImDrawIdx>(dl._VtxCurrentIdx);
  dl.PrimWriteVtx(ImVec2(center.x, center.y), uvAt(center), col);
  for (int i = 0; i <= segments; ++i) {
    // Segment ends on multiples of 45 degrees land on the corners exactly.
    const glm::vec2 p = pointAt(sweep * static_cast<float>(i) / static_cast<float>(segments));
    dl.PrimWriteVtx(ImVec2(p.x, p.y), uvAt(p), col);
  }
  for (int i = 0; i < segments; ++i) {
    dl.PrimWriteIdx(base);
    dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + i));
    dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + 2 + i));
  }
  dl.PopTextureID();
}

// A point of the rectangle turned about the command's pivot (counter-clockwise as seen, y down).
ImVec2 turnedPoint(const UiDrawCommand& c, float x, float y) {
  // With a quarter turn a point 10 to the right of the pivot ends up 10 above it.
  const float cs = std::cos(c.rotation), sn = std::sin(c.rotation);
  const float dx = x - c.pivot.x, dy = y - c.pivot.y;
  return ImVec2(c.pivot.x + cs * dx + sn * dy, c.pivot.y - sn * dx + cs * dy);
}

// The disc inscribed in the rectangle (turned with it), as a fan with matching texture
// coordinates.
void paintDisc(ImDrawList& dl, const UiDrawCommand& c, ImTextureID tex, ImU32 col) {
  constexpr int kSegments = 64;
  const glm::vec2 center = c.rect.center();
  const glm::vec2 half(c.rect.width * 0.5f, c.rect.height * 0.5f);
  auto uvAt = [&](float tx, float ty) {
    return ImVec2(c.uv.x + (c.uv.z - c.uv.x) * tx, c.uv.y + (c.uv.w - c.uv.y) * ty);
  };
  // Unturned discs skip the sine and cosine for their points.
  auto at = [&](float x, float y) { return c.rotation != 0.0f ? turnedPoint(c, x, y) : ImVec2(x, y); };
  dl.PushTextureID(tex);
  dl.PrimReserve(kSegments * 3, kSegments + 2);
  const auto base = static_cast<ImDrawIdx>(dl._VtxCurrentIdx);
  dl.PrimWriteVtx(at(center.x, center.y), uvAt(0.5f, 0.5f), col);
  // The last rim point repeats the first one, so the index loop needs no wrap-around.
  for (int i = 0; i <= kSegments; ++i) {
    const float a = 2 * kPi * static_cast<float>(i) / kSegments;
    const float ux = std::cos(a), uy = std::sin(a);
    dl.PrimWriteVtx(at(center.x + ux * half.x, center.y + uy * half.y), uvAt(0.5f + 0.5f * ux, 0.5f + 0.5f * uy), col);
  }
  for (int i = 0; i < kSegments; ++i) {
    dl.PrimWriteIdx(base);
    dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + i));
    dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + 2 + i));
  }
  dl.PopTextureID();
}

void paintText(ImDrawList& dl, const UiDrawCommand& c) {
  ImFont* font = pickFont(c.fontPixels, c.bold);
  if (!font) return;
  // Width 0 asks for no wrapping.
  const auto lines = layoutText(c.text, c.fontPixels, c.bold, c.wrap ? c.rect.width : 0.0f);
  const float lh = lineHeight(c.fontPixels);
  const float total = lh * static_cast<float>(lines.size());
  const int a = static_cast<int>(c.alignment);
  // Alignment counts row by row in threes: 5 gives row 1 and column 2, the middle right.
  const int row = a / 3, column = a % 3;
  float y = c.rect.y;
  if (row == 1) y = c.rect.y + (c.rect.height - total) * 0.5f;
  if (row == 2) y = c.rect.yMax() - total;
  const ImU32 col = c.color.packed();
  for (const TextLine& line : lines) {
    float x = c.rect.x;
    if (column == 1) x = c.rect.x + (c.rect.width - line.width) * 0.5f;
    if (column == 2) x = c.rect.xMax() - line.width;
    // An empty line draws nothing but still moves y down. y itself stays unrounded, so errors
    // don't add up: with a line height of 18.4 lines land at 0, 18 and 37.
    if (!line.text.empty())
      dl.AddText(font, c.fontPixels, ImVec2(std::round(x), std::round(y)), col, line.text.data(),
                 line.text.data() + line.text.size());
    y += lh;
  }
}
}  // namespace

void paintUi(ImDrawList& dl, const std::vector<UiDrawCommand>& commands) {
  for (const UiDrawCommand& c : commands) {
    const ImU32 col = c.color.packed();
    ImVec2 p0(c.rect.x, c.rect.y), p1(c.rect.xMax(), c.rect.yMax());
    switch (c.kind) {
      case UiDrawCommand::Kind::Text: paintText(dl, c); break;
      case UiDrawCommand::Kind::Rect:
      case UiDrawCommand::Kind::Image: {
        const bool textured = c.kind == UiDrawCommand::Kind::Image;
        ImVec2 uv0(c.uv.x, c.uv.y), uv1(c.uv.z, c.uv.w);
        // Discs and turning apply to simple images; a filled one is drawn upright as a rectangle.
        if (c.circular && c.imageType == ImageType::Simple) {
          paintDisc(dl, c, textureId(textured ? c.texture : nullptr), col);
          break;
        }
        if (c.rotation != 0.0f && c.imageType == ImageType::Simple) {
          // Corners run round the rectangle from the top left through top right and bottom right,
          // and the texture coordinates below must keep that order.
          const ImVec2 a = turnedPoint(c, p0.x, p0.y), b = turnedPoint(c, p1.x, p0.y);
          const ImVec2 d = turnedPoint(c, p1.x, p1.y), e = turnedPoint(c, p0.x, p1.y);
          dl.AddImageQuad(textureId(textured ? c.texture : nullptr), a, b, d, e, uv0, ImVec2(uv1.x, uv0.y), uv1,
                          ImVec2(uv0.x, uv1.y), col);
          break;
        }
        if (c.imageType == ImageType::Filled) {
          if (c.fillMethod == FillMethod::Radial360) {
            // A full circle is the whole rectangle, so two triangles do instead of a fan.
            if (c.fillAmount >= 1.0f) {
              dl.AddImage(textureId(textured ? c.texture : nullptr), p0, p1, uv0, uv1, col);
            } else {
              radialFill(dl, c, textureId(textured ? c.texture : nullptr), col);
            }
            break;
          }
          // Narrows the corners in place; the drawing below then serves filled and plain shapes
          // alike.
          linearFill(c, p0, p1, uv0, uv1);
        }
        if (textured) {
          dl.AddImage(textureId(c.texture), p0, p1, uv0, uv1, col);
        } else {
          dl.AddRectFilled(p0, p1, col);
        }
        break;
      }
    }
  }
}

}  // namespace ql::detail
