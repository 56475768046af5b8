// libFuzzer target: arbitrary bytes through decodeImage. A picture is either refused with its
// reason or decodes to width x height RGBA within the size cap; never a crash or a leak.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/web.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ql::Image image;
  std::string error;
  if (!ql::decodeImage(bytes, image, &error)) {
    if (error.rfind("Cannot decode image: ", 0) != 0 || !image.empty()) std::abort();
    return 0;
  }
  if (image.width <= 0 || image.height <= 0 || image.width > ql::kMaxImageSide || image.height > ql::kMaxImageSide ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    std::abort();
  return 0;
}
