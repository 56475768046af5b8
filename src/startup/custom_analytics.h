// CustomAnalytics: level and button reports sent to Firebase Analytics, and the consent value.
#pragma once

#include <string>

#include "sdk/state.h"

namespace quillon {

// Every operation runs inside its own error guard: an error becomes the log line
// "Analytics: Error in Analytics: <what>" and never reaches the caller.
class CustomAnalytics {
 public:
  static int& ConsentValue;  // -1 until read (quillon::sdk::state().gameUtils)

  // Event "level_started_<level>_<levelNo>", spaces in level turned into "_".
  static void logLevelStarted(const std::string& level, const std::string& levelNo);
  static void logLevelStarted(const std::string& world, const std::string& level, const std::string& levelNo);
  static void logLevelFailed(const std::string& level, const std::string& levelNo);
  static void logLevelFailed(const std::string& world, const std::string& level, const std::string& levelNo);
  static void logLevelCompleted(const std::string& level, const std::string& levelNo);
  static void logLevelCompleted(const std::string& world, const std::string& level, const std::string& levelNo);
  // Event eventName, spaces turned into "_".
  static void logDesignEvent(const std::string& eventName);
  // Reloads from the preference "ConsentValue" (default 0) while the value is below 2.
  static int getConsentValue();
};

}  // namespace quillon
