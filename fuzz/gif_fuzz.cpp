// libFuzzer target: arbitrary bytes through the GIF decoder. A file is either refused with its
// reason or decodes to frames of the screen's size; never a crash, a leak or undefined behaviour.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ql::gif::Limits limits;
  limits.maxTotalPixels = 8LL << 20;  // keep the fuzzer's memory small
  ql::gif::Animation a;
  std::string error;
  if (!ql::gif::decode(bytes, a, &error, limits)) {
    if (error.empty() || !a.frames.empty()) std::abort();
    return 0;
  }
  for (const ql::gif::Frame& f : a.frames)
    if (f.image.width != a.width || f.image.height != a.height ||
        f.image.rgba.size() != static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height) * 4)
      std::abort();
  return 0;
}
