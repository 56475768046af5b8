// The stored consent answer ("ConsentAd"), the consent.preset setting that stands in for it, and
// the consent report sent to Facebook app events and Flurry.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

namespace ConsentStore {

inline constexpr const char* kConsentKey = "ConsentAd";
inline constexpr const char* kPresetSetting = "consent.preset";

// Checks the setting consent.preset ("none", the default, or "accepted"); throws
// ql::SettingsError naming the key for any other value.
void checkPreset();
// The answer as the consent screen reads it: the stored "ConsentAd" when there is one, else 1
// when consent.preset is "accepted" (a stored acceptance for runs on a fresh data folder), else 0.
int consentAd();
void store(int value);
// Facebook app event of that name with value 1 (only while the Facebook SDK is initialised),
// then, always, a Flurry event of that name.
void report(std::string_view event);

}  // namespace ConsentStore

}  // namespace quillon
