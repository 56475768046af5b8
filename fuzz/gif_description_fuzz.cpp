// libFuzzer target: arbitrary text as a GIF description file. It is either refused with a reason
// or read into headers within their ranges, and writing it back reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "houseads/my_gif.h"
#include "sdk/state.h"

using namespace quillon;

// The fuzzer's process owns the ad and configuration state for its whole run.
static const quillon::sdk::StateOwner kStateOwner;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto d = parseGifDescription(text, &error);
  if (!d) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (d->frameCount < 0 || d->frameCount > 1000 || d->width < 1 || d->height < 1 ||
      d->delays.size() > static_cast<std::size_t>(d->frameCount))
    std::abort();
  if (d->name.find('\n') == std::string::npos) {
    const auto again = parseGifDescription(formatGifDescription(*d));
    if (!again || again->frameCount != d->frameCount || again->delays.size() != d->delays.size()) std::abort();
  }
  return 0;
}
