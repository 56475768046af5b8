// adGuard: the ad layer's one catch-all. Any error inside an ad operation (typically a missing
// published instance or SDK object) ends the operation with a neutral answer and the error line
// "Ads Not Initialized", so a broken ad never takes the game down.
#pragma once

#include <utility>

#include "platform/log.h"

namespace quillon {

inline constexpr const char* kAdsNotInitialized = "Ads Not Initialized";

// Runs f; on any exception logs "Ads Not Initialized" at error level and returns.
template <class F>
void adGuard(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (...) {
    ql::log::error(kAdsNotInitialized);
  }
}

// Runs f and answers its result; on any exception logs "Ads Not Initialized" at error level and
// answers neutral (false, "no_namefound", an empty string...).
template <class F, class R>
R adGuard(F&& f, R neutral) {
  try {
    return std::forward<F>(f)();
  } catch (...) {
    ql::log::error(kAdsNotInitialized);
    return neutral;
  }
}

}  // namespace quillon
