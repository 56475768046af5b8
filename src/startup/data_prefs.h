// DataPrefs: an empty holder class of the ad SDK, kept because the SDK declares it.
#pragma once

namespace quillon {

class DataPrefs {
 public:
  DataPrefs() = default;
};

}  // namespace quillon
