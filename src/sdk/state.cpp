// The one state object, its reset and the link to the live start-up controller.
#include "sdk/state.h"

namespace quillon::sdk {

State& state() {
  static State current;  // made on first use, so the static references into it may bind early
  return current;
}

namespace {
const ql::StaticReset kReset([] { state() = State{}; });
}  // namespace

StartupControls& startupController() {
  StartupState& s = state().startup;
  if (!s.controllerObject || !s.controls) throw ql::MissingObjectError("no start-up controller");
  return *s.controls;
}

void setStartupController(ql::Object& object, StartupControls& controls) {
  StartupState& s = state().startup;
  s.controllerObject = ql::Ref<ql::Object>(&object);
  s.controls = &controls;
}

}  // namespace quillon::sdk

const char* xmlStageName(XML stage) {
  switch (stage) {
    case XML::Local: return "local";
    case XML::Global: return "global";
    case XML::AGlobal: return "account";
  }
  return "unknown";
}
