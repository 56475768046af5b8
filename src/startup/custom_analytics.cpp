// CustomAnalytics: Firebase event names, their log lines and the analytics error guard.
#include "startup/custom_analytics.h"

#include <algorithm>
#include <exception>

#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/runtime.h"

namespace quillon {

// Turns level and design reports into Firebase event names and mirrors them in the log. Each
// report builds its name inside guarded(), which also covers the string work, then hands it to
// send(). The consent value is separate: this reference aliases the SDK's shared state, so a
// reload in getConsentValue() is seen by other readers of that state.
int& CustomAnalytics::ConsentValue = quillon::sdk::stateStorage().gameUtils.ConsentValue;

namespace {

// Works on its own copy, so the caller's string is unchanged; only the space character is
// replaced, not tabs or punctuation.
std::string underscored(std::string text) {
  std::replace(text.begin(), text.end(), ' ', '_');
  return text;
}

template <class Body>
void guarded(Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    ql::log::error(std::string("Analytics: Error in Analytics: ") + e.what());
  } catch (...) {
    ql::log::error("Analytics: Error in Analytics: unknown error");
  }
}

// Sends the event and writes its "Analytics: <name>" line.
void send(const std::string& name) {
  // The event goes first, so if this throws, the success line below is skipped and guarded() logs
  // the error instead.
  ql::analytics::firebaseEvent(name);
  ql::log::info("Analytics: " + name);
}

}  // namespace

void CustomAnalytics::logLevelStarted(const std::string& level, const std::string& levelNo) {
  guarded([&] {
    const std::string l = underscored(level);
    ql::log::info("level  " + l);
    send("level_started_" + l + "_" + levelNo);
    ql::log::info("Analytics: logLevelStarted:" + l + ":" + levelNo);
  });
}

void CustomAnalytics::logLevelStarted(const std::string& /*world*/, const std::string& level,
                                      const std::string& levelNo) {
  guarded([&] { send("level_started_" + underscored(level) + "_" + levelNo); });
}

void CustomAnalytics::logLevelFailed(const std::string& level, const std::string& levelNo) {
  guarded([&] { send("level_failed_" + underscored(level) + "_" + levelNo); });
}

void CustomAnalytics::logLevelFailed(const std::string& world, const std::string& level, const std::string& levelNo) {
  guarded([&] {
    const std::string l = underscored(level);
    // world goes only into the log line: level "Ice Cave" with levelNo "3" sends
    // "level_failed_Ice_Cave_3" whatever the world.
    send("level_failed_" + l + "_" + levelNo);
    ql::log::info("Analytics: logLevelFailed:" + world + ":" + l + ":" + levelNo);
  });
}

void CustomAnalytics::logLevelCompleted(const std::string& level, const std::string& levelNo) {
  guarded([&] { send("level_completed_" + underscored(level) + "_" + levelNo); });
}

void CustomAnalytics::logLevelCompleted(const std::string& /*world*/, const std::string& level,
                                        const std::string& levelNo) {
  guarded([&] { send("level_completed_" + underscored(level) + "_" + levelNo); });
}

void CustomAnalytics::logDesignEvent(const std::string& eventName) {
  guarded([&] { send(underscored(eventName)); });
}

int CustomAnalytics::getConsentValue() {
  // A value of 2 or more is kept without another read; -1, 0 and 1 are read again on each call.
  if (ConsentValue < 2) ConsentValue = ql::prefs().getInt("ConsentValue", 0);
  return ConsentValue;
}

}  // namespace quillon
