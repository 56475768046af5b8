// The one state object: its fixed storage, its owners, its reset and the link to the live
// start-up controller.
#include "sdk/state.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QUILLON_STATE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QUILLON_STATE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QUILLON_STATE_POISON(p, n) ((void)(p), (void)(n))
#define QUILLON_STATE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace quillon::sdk {

namespace {

// Where the State lives, constructed or not; its address never changes.
alignas(State) unsigned char storage[sizeof(State)];
// The live State (in storage) while an owner is alive, else null.
State* current = nullptr;
int owners = 0;

// Nothing may reach the storage before the first owner constructs a State in it (an owner
// made by another file's start-up code may have come first).
const bool kPoisonedAtStart = [] {
  if (owners == 0) QUILLON_STATE_POISON(storage, sizeof(storage));
  return true;
}();

[[noreturn]] void noOwner(const char* what) {
  std::fprintf(stderr,
               "quillon: %s with no owner of the ad and configuration state alive (an App or a "
               "quillon::sdk::StateOwner must hold it)\n",
               what);
  std::abort();
}

void construct() {
  QUILLON_STATE_UNPOISON(storage, sizeof(storage));
  current = new (storage) State();
}

void destroy() {
  State* dying = current;
  current = nullptr;  // whatever the fields' destructors reach finds no state
  dying->~State();
  QUILLON_STATE_POISON(storage, sizeof(storage));
}

}  // namespace

StateOwner::StateOwner() {
  if (owners++ == 0) construct();
  else resetState();
}

StateOwner::~StateOwner() {
  if (--owners == 0) destroy();
}

State& state() {
#ifndef NDEBUG
  if (!current) noOwner("quillon::sdk::state() was reached");
#endif
  return *current;
}

bool hasState() { return current != nullptr; }

void resetState() {
  if (!current) noOwner("quillon::sdk::resetState() was called");
  destroy();
  construct();
}

void resetAll() {
  ql::resetAllStatics();
  resetState();
}

State& stateStorage() { return *reinterpret_cast<State*>(storage); }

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
