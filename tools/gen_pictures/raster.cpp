// The picture generator's raster, font and file writers.
#include "raster.h"

#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace gen {

Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// ---- font

Font::Font(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the font " + path);
  data_.assign(std::istreambuf_iterator<char>(in), {});
  auto* info = new stbtt_fontinfo;
  if (!stbtt_InitFont(info, data_.data(), stbtt_GetFontOffsetForIndex(data_.data(), 0))) {
    delete info;
    throw std::runtime_error("not a TrueType font: " + path);
  }
  info_ = info;
}

Font::~Font() { delete static_cast<stbtt_fontinfo*>(info_); }

namespace {
// The next code point of UTF-8 text (the generator's texts are ASCII and a few Latin letters).
int nextCodepoint(const std::string& s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  int cp = b & (0x3F >> extra);
  while (extra-- > 0 && i < s.size()) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}
}  // namespace

float Font::width(const std::string& text, float pixels) const {
  const auto* f = static_cast<const stbtt_fontinfo*>(info_);
  const float scale = stbtt_ScaleForPixelHeight(f, pixels);
  float w = 0;
  int previous = 0;
  for (std::size_t i = 0; i < text.size();) {
    const int cp = nextCodepoint(text, i);
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(f, cp, &advance, &bearing);
    if (previous) w += scale * static_cast<float>(stbtt_GetCodepointKernAdvance(f, previous, cp));
    w += scale * static_cast<float>(advance);
    previous = cp;
  }
  return w;
}

// ---- raster

Raster::Raster(int width, int height, Rgb fill)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

void Raster::blend(int x, int y, Rgb c, float a) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || a <= 0) return;
  Rgb& p = pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
  p = mix(p, c, std::min(a, 1.0f));
}

void Raster::verticalGradient(Rgb top, Rgb bottom) {
  for (int y = 0; y < height_; ++y) {
    const Rgb c = mix(top, bottom, static_cast<float>(y) / static_cast<float>(std::max(1, height_ - 1)));
    for (int x = 0; x < width_; ++x)
      pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = c;
  }
}

namespace {
// Signed distance from a pixel centre to a rounded rectangle (negative inside).
float roundedDistance(float px, float py, float x, float y, float w, float h, float radius) {
  const float cx = x + w * 0.5f, cy = y + h * 0.5f;
  const float qx = std::abs(px - cx) - (w * 0.5f - radius);
  const float qy = std::abs(py - cy) - (h * 0.5f - radius);
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}
}  // namespace

void Raster::box(float x, float y, float w, float h, float radius, Rgb c, float a) {
  for (int py = static_cast<int>(y) - 1; py <= static_cast<int>(y + h) + 1; ++py)
    for (int px = static_cast<int>(x) - 1; px <= static_cast<int>(x + w) + 1; ++px) {
      const float d = roundedDistance(static_cast<float>(px) + 0.5f, static_cast<float>(py) + 0.5f, x, y, w, h, radius);
      blend(px, py, c, a * std::clamp(0.5f - d, 0.0f, 1.0f));
    }
}

void Raster::frame(float x, float y, float w, float h, float radius, float thickness, Rgb c, float a) {
  for (int py = static_cast<int>(y) - 1; py <= static_cast<int>(y + h) + 1; ++py)
    for (int px = static_cast<int>(x) - 1; px <= static_cast<int>(x + w) + 1; ++px) {
      const float d = roundedDistance(static_cast<float>(px) + 0.5f, static_cast<float>(py) + 0.5f, x, y, w, h, radius);
      const float inner = std::clamp(0.5f - d, 0.0f, 1.0f);
      const float hole = std::clamp(0.5f - (d + thickness), 0.0f, 1.0f);
      blend(px, py, c, a * (inner - hole));
    }
}

void Raster::circle(float cx, float cy, float r, Rgb c, float a) { box(cx - r, cy - r, 2 * r, 2 * r, r, c, a); }

void Raster::vignette(float strength) {
  const float cx = static_cast<float>(width_) * 0.5f, cy = static_cast<float>(height_) * 0.5f;
  const float reach = std::hypot(cx, cy);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const float d = std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) / reach;
      blend(x, y, Rgb{0, 0, 0}, strength * d * d);
    }
}

void Font::draw(const std::string& line, float x, float y, float pixels, Align align,
                const std::function<void(int, int, float)>& plot) const {
  const auto* f = static_cast<const stbtt_fontinfo*>(info_);
  const float scale = stbtt_ScaleForPixelHeight(f, pixels);
  float pen = align == Align::Center ? x - width(line, pixels) * 0.5f : x;
  int previous = 0;
  for (std::size_t i = 0; i < line.size();) {
    const int cp = nextCodepoint(line, i);
    if (previous) pen += scale * static_cast<float>(stbtt_GetCodepointKernAdvance(f, previous, cp));
    int w = 0, h = 0, ox = 0, oy = 0;
    const float shift = pen - std::floor(pen);
    unsigned char* bitmap = stbtt_GetCodepointBitmapSubpixel(f, scale, scale, shift, 0, cp, &w, &h, &ox, &oy);
    const int left = static_cast<int>(std::floor(pen)) + ox;
    const int top = static_cast<int>(std::lround(y)) + oy;
    for (int by = 0; by < h; ++by)
      for (int bx = 0; bx < w; ++bx)
        if (bitmap[by * w + bx]) plot(left + bx, top + by, bitmap[by * w + bx] / 255.0f);
    stbtt_FreeBitmap(bitmap, nullptr);
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(f, cp, &advance, &bearing);
    pen += scale * static_cast<float>(advance);
    previous = cp;
  }
}

void Raster::text(const Font& font, const std::string& line, float x, float y, float pixels, Rgb c, Align align) {
  font.draw(line, x, y, pixels, align, [&](int px, int py, float a) { blend(px, py, c, a); });
}

float Raster::paragraph(const Font& font, const std::string& words, float x, float y, float maxWidth, float pixels,
                        Rgb c, float lineSpacing, Align align) {
  std::istringstream in(words);
  std::vector<std::string> lines;
  std::string word, line;
  while (in >> word) {
    const std::string candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && font.width(candidate, pixels) > maxWidth) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (!line.empty()) lines.push_back(line);
  const float step = pixels * lineSpacing;
  float baseline = y + pixels * 0.8f;
  for (const std::string& l : lines) {
    text(font, l, align == Align::Center ? x + maxWidth * 0.5f : x, baseline, pixels, c, align);
    baseline += step;
  }
  return y + step * static_cast<float>(lines.size());
}

std::vector<unsigned char> Raster::rgbBytes() const {
  std::vector<unsigned char> out;
  out.reserve(pixels_.size() * 3);
  for (const Rgb& p : pixels_)
    for (float v : {p.r, p.g, p.b})
      out.push_back(static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)));
  return out;
}

bool Raster::writeJpeg(const std::string& path, int quality) const {
  const std::vector<unsigned char> b = rgbBytes();
  return stbi_write_jpg(path.c_str(), width_, height_, 3, b.data(), quality) != 0;
}

bool Raster::writePng(const std::string& path) const {
  const std::vector<unsigned char> b = rgbBytes();
  return stbi_write_png(path.c_str(), width_, height_, 3, b.data(), width_ * 3) != 0;
}

}  // namespace gen
