// FirebaseInitial: the dependency check and its log lines.
#include "startup/firebase_initial.h"

#include <fmt/format.h>

#include "platform/analytics.h"
#include "platform/log.h"

namespace quillon {

void FirebaseInitial::start() {
  // The completion touches nothing but the log, so it may outlive this component.
  ql::analytics::firebaseCheckAndFixDependencies([](ql::analytics::DependencyStatus status) {
    if (status == ql::analytics::DependencyStatus::Available) {
      ql::log::info("FirebaseApp is Ready");
    } else {
      ql::log::error("FirebaseApp is Not to use");
      ql::log::error(
          fmt::format("Could not resolve all Firebase dependencies: {}", ql::analytics::dependencyStatusName(status)));
    }
  });
}

}  // namespace quillon
