// AdIDs' references into the state and the list of its text fields.
#include "startup/ad_ids.h"

namespace quillon {

#define QUILLON_AD_ID_DEFINITION(name) NullableString& AdIDs::name = quillon::sdk::stateStorage().ids.name;
QUILLON_AD_ID_FIELDS(QUILLON_AD_ID_DEFINITION)
#undef QUILLON_AD_ID_DEFINITION
NullableString& AdIDs::AdDelayValue = quillon::sdk::stateStorage().ids.AdDelayValue;
int& AdIDs::NativePopupCount = quillon::sdk::stateStorage().ids.NativePopupCount;
int& AdIDs::LocalNativePopupCount = quillon::sdk::stateStorage().ids.LocalNativePopupCount;

const std::vector<std::pair<const char*, NullableString*>>& AdIDs::textFields() {
  static const std::vector<std::pair<const char*, NullableString*>> fields = {
#define QUILLON_AD_ID_ENTRY(name) {#name, &AdIDs::name},
      QUILLON_AD_ID_FIELDS(QUILLON_AD_ID_ENTRY)
#undef QUILLON_AD_ID_ENTRY
          {"AdDelayValue", &AdIDs::AdDelayValue},
  };
  return fields;
}

void AdIDs::reset() { quillon::sdk::state().ids = quillon::sdk::AdIdentifiers{}; }

}  // namespace quillon
