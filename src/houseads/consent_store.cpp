// The stored consent answer, its preset and the consent report.
#include "houseads/consent_store.h"

#include "platform/analytics.h"
#include "platform/prefs.h"
#include "platform/settings.h"

namespace quillon {

namespace ConsentStore {

namespace {
bool presetAccepted() { return ql::settings().getString(kPresetSetting, "none") == "accepted"; }
}  // namespace

void checkPreset() {
  const std::string value = ql::settings().getString(kPresetSetting, "none");
  if (value != "none" && value != "accepted")
    throw ql::SettingsError(std::string(kPresetSetting) + ": '" + value + "' is neither \"none\" nor \"accepted\"");
}

int consentAd() {
  // A stored answer, withdrawn or given, always wins over the preset.
  if (ql::prefs().hasKey(kConsentKey)) return ql::prefs().getInt(kConsentKey, 0);
  return presetAccepted() ? 1 : 0;
}

void store(int value) { ql::prefs().setInt(kConsentKey, value); }

void report(std::string_view event) {
  if (ql::analytics::facebookIsInitialized()) ql::analytics::facebookEvent(event, 1.0);
  ql::analytics::flurryEvent(event);
}

}  // namespace ConsentStore

}  // namespace quillon
