// The promotion cache's file names.
#include "houseads/promo_cache.h"

#include <set>

#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/web.h"
#include "sdk/state.h"
#include "startup/quillon_ads.h"

namespace quillon {

namespace promo {

namespace {
std::set<std::string>& refused() { return quillon::sdk::state().houseAds.refusedCacheNames; }

// Control bytes in a refused name are shown escaped, so the log line stays one line.
std::string printable(const std::string& name) {
  std::string out;
  for (unsigned char c : name.substr(0, 160)) {
    if (c < 0x20 || c == 0x7f) {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
}  // namespace

std::optional<std::string> cacheFile(const std::string& product, std::string_view suffix) {
  if (!QuillonAds::isSafeProductName(product)) {
    if (refused().insert(product).second)
      ql::log::warning("promotion cache: refused file name '" + printable(product) + "'");
    return std::nullopt;
  }
  return ql::cachePath() + "/" + product + std::string(suffix);
}

}  // namespace promo

}  // namespace quillon
