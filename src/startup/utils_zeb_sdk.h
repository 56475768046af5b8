// UtilsZebSdk: the ad SDK's debug-log switch, preference wrappers, rating flag and connectivity.
#pragma once

#include <string>
#include <string_view>

#include "sdk/state.h"

namespace quillon {

namespace ZebAdSdk {

class UtilsZebSdk {
 public:
  // References into quillon::sdk::state().zeb.
  static bool& isDebugOn;          // the SDK debug log; off in the shipped flow
  static std::string& appRateKey;  // "ZEBAppRatedOrNot"

  // Writes msg to the engine log at information level, only while isDebugOn.
  static void Log(std::string_view msg);

  static bool getBooleanValue(const std::string& name);  // preference int name == 1
  static void setBooleanValue(const std::string& name, bool value);
  static std::string getStringValue(const std::string& name);
  static void setStringValue(const std::string& name, const std::string& value);
  static int getIntValue(const std::string& name);
  static void setIntValue(const std::string& name, int value);
  static std::string getAdID(const std::string& adName);
  static void setAdID(const std::string& adName, const std::string& adID);

  static bool isRated();
  static void setRating();
  // True when the network is reachable through a carrier data network or a local area network.
  static bool isInternetConnected();
};

}  // namespace ZebAdSdk

using ZebAdSdk::UtilsZebSdk;

}  // namespace quillon
