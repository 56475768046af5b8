// UtilsZebSdk: its switches (references into the shared state) and the thin wrappers over the preference store and reachability.
#include "startup/utils_zeb_sdk.h"

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "platform/web.h"

namespace quillon {

namespace ZebAdSdk {
bool& UtilsZebSdk::isDebugOn = quillon::sdk::stateStorage().zeb.isDebugOn;
std::string& UtilsZebSdk::appRateKey = quillon::sdk::stateStorage().zeb.appRateKey;

void UtilsZebSdk::Log(std::string_view msg) {
  if (isDebugOn) ql::log::info(msg);
}

bool UtilsZebSdk::getBooleanValue(const std::string& name) { return ql::prefs().getInt(name, 0) == 1; }
void UtilsZebSdk::setBooleanValue(const std::string& name, bool value) { ql::prefs().setInt(name, value ? 1 : 0); }
std::string UtilsZebSdk::getStringValue(const std::string& name) { return ql::prefs().getString(name, ""); }
void UtilsZebSdk::setStringValue(const std::string& name, const std::string& value) {
  ql::prefs().setString(name, value);
}
int UtilsZebSdk::getIntValue(const std::string& name) { return ql::prefs().getInt(name, 0); }
void UtilsZebSdk::setIntValue(const std::string& name, int value) { ql::prefs().setInt(name, value); }
std::string UtilsZebSdk::getAdID(const std::string& adName) { return ql::prefs().getString(adName, ""); }
void UtilsZebSdk::setAdID(const std::string& adName, const std::string& adID) { ql::prefs().setString(adName, adID); }

// Looks up the current appRateKey, so changing the key after setRating makes this read another
// entry.
bool UtilsZebSdk::isRated() { return ql::prefs().getInt(appRateKey, 0) == 1; }
void UtilsZebSdk::setRating() { ql::prefs().setInt(appRateKey, 1); }

bool UtilsZebSdk::isInternetConnected() {
  // This platform layer knows one reachable kind (local area); a carrier network would count too.
  return ql::internetReachability() != ql::Reachability::NotReachable;
}

}  // namespace ZebAdSdk

}  // namespace quillon
