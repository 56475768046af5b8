// A small RGB raster for the picture generator: fills, gradients, rounded boxes, circles and
// text set in a TrueType font with word wrapping, written as JPEG or PNG.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gen {

struct Rgb {
  float r = 0, g = 0, b = 0;  // 0-1
};
constexpr Rgb rgb8(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }
Rgb mix(Rgb a, Rgb b, float t);

enum class Align { Left, Center };

// A TrueType font file held in memory (throws std::runtime_error when it cannot be read).
class Font {
 public:
  explicit Font(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  // Advance width of text at a pixel height.
  float width(const std::string& text, float pixels) const;
  // The glyphs of one line as coverage (0-1) per pixel, handed to plot(x, y, coverage): baseline
  // at y, x the left edge (Left) or the centre (Center). For rasters other than Raster.
  void draw(const std::string& line, float x, float y, float pixels, Align align,
            const std::function<void(int, int, float)>& plot) const;
  const void* info() const { return info_; }

 private:
  std::vector<unsigned char> data_;
  void* info_ = nullptr;  // stbtt_fontinfo
};

class Raster {
 public:
  Raster(int width, int height, Rgb fill);
  int width() const { return width_; }
  int height() const { return height_; }

  // Blends colour over one pixel with coverage a (0-1); outside pixels are ignored.
  void blend(int x, int y, Rgb c, float a);
  void verticalGradient(Rgb top, Rgb bottom);
  // A filled rectangle with rounded corners (radius 0: square), anti-aliased, alpha a.
  void box(float x, float y, float w, float h, float radius, Rgb c, float a = 1.0f);
  // A frame of the given thickness inside the rectangle.
  void frame(float x, float y, float w, float h, float radius, float thickness, Rgb c, float a = 1.0f);
  void circle(float cx, float cy, float r, Rgb c, float a = 1.0f);
  // Darkens towards the edges by up to strength.
  void vignette(float strength);

  // One line of text: baseline at y, x the left edge (Left) or the centre (Center).
  void text(const Font& font, const std::string& line, float x, float y, float pixels, Rgb c,
            Align align = Align::Left);
  // Words wrapped into lines no wider than maxWidth from the top edge y; returns the y below
  // the last line.
  float paragraph(const Font& font, const std::string& words, float x, float y, float maxWidth, float pixels, Rgb c,
                  float lineSpacing = 1.35f, Align align = Align::Left);

  // Writes the picture; false when the file cannot be written.
  bool writeJpeg(const std::string& path, int quality = 92) const;
  bool writePng(const std::string& path) const;
  // The pixels as 8-bit RGB, top row first.
  std::vector<unsigned char> rgbBytes() const;

 private:
  int width_, height_;
  std::vector<Rgb> pixels_;
};

}  // namespace gen
