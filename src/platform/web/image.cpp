// PNG and JPEG decoding into RGBA pixels with stb_image; PNG encoding with stb_image_write.
#include <stb_image.h>
#include <stb_image_write.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/web.h"

namespace ql {

namespace {

bool isPng(const std::string& b) { return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }
bool isJpeg(const std::string& b) {
  return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
         static_cast<unsigned char>(b[2]) == 0xFF;
}

}  // namespace

// Other formats stb knows (GIF, BMP, ...) are refused: a picture loader takes PNG and JPEG
// only, and GIFs have their own decoder with frames and delays.
bool decodeImage(const std::string& bytes, Image& out, std::string* error) {
  out = Image{};
  auto fail = [&](const std::string& why) {
    if (error) *error = "Cannot decode image: " + why;
    return false;
  };
  if (bytes.empty()) return fail("no data");
  if (!isPng(bytes) && !isJpeg(bytes)) return fail("not a PNG or JPEG picture");
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail("data too large");
  int w = 0, h = 0, channels = 0;
  // The header alone first: a few hundred compressed bytes can stand for gigabytes of pixels.
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &w, &h,
                             &channels)) {
    const char* reason = stbi_failure_reason();
    return fail(reason ? reason : "bad data");
  }
  if (w <= 0 || h <= 0) return fail("no pixels");
  if (w > kMaxImageSide || h > kMaxImageSide)
    return fail(std::to_string(w) + "x" + std::to_string(h) + " is larger than " + std::to_string(kMaxImageSide) + "x" +
                std::to_string(kMaxImageSide));
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    return fail(reason ? reason : "bad data");
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stbi_image_free(pixels);
  return true;
}

bool encodePng(const Image& image, std::string& out) {
  out.clear();
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    return false;
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace ql
