// AdIDs: the ad unit identifiers, network keys and native pop-up texts, by their configuration
// names (the fields live in quillon::sdk::state().ids).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/state.h"

namespace quillon {

// Filled by the configuration parser, read by the network adapters and ad panels. Every
// identifier is empty (nullopt) until a document fills it; AdDelayValue starts as "1".
class AdIDs {
 public:
  // References into quillon::sdk::state().ids (the names are the configuration's).
#define QUILLON_AD_ID_REFERENCE(name) static NullableString& name;
  QUILLON_AD_ID_FIELDS(QUILLON_AD_ID_REFERENCE)
#undef QUILLON_AD_ID_REFERENCE
  static NullableString& AdDelayValue;

  static int& NativePopupCount;
  static int& LocalNativePopupCount;

  // Every text field with its name, in declaration order (the maker's tool prints them).
  static const std::vector<std::pair<const char*, NullableString*>>& textFields();
  // Returns every field to its first value (a new quillon::sdk::AdIdentifiers).
  static void reset();
};

}  // namespace quillon
