// The promotion cache in the persistent-data folder: file paths built from product names, and the
// refusal of names that may not name a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

namespace promo {

// The persistent-data path of product + suffix ("com.x.y" + ".png"), or nullopt when the
// product name may not name a cache file (QuillonAds::isSafeProductName); each refused name is
// logged once per run as a warning "promotion cache: refused file name ...".
std::optional<std::string> cacheFile(const std::string& product, std::string_view suffix);

}  // namespace promo

}  // namespace quillon
