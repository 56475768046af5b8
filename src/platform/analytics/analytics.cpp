// The analytics SDK layer: Firebase, Flurry and Facebook state, event dispatch and the sinks.
#include "platform/analytics.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/web.h"

namespace ql::analytics {
namespace {

// Turns Firebase, Flurry and Facebook calls into events and hands each one to the registered sinks
// and the data-folder log. The public event functions end in dispatch, which stamps the time,
// matches the log file to the current data folder under the lock, copies the sink list and then
// records without the lock. SDK flags, sinks and the reset counter share this one mutex-guarded
// State. Facebook events are dropped until facebookInit's queued task has run, while Firebase and
// Flurry events are sent at any time. Completions go through the main-thread queue and compare the
// counter first, so reset() cancels those still waiting.
struct State {
  std::mutex mutex;
  std::vector<std::shared_ptr<Sink>> sinks;
  std::shared_ptr<JsonLinesSink> fileSink;
  std::string fileFolder;   // data folder the file sink was opened for
  bool fileWarned = false;  // a failed open is reported once per folder
  bool flurryInitialized = false;
  std::string flurryKey;
  bool facebookInitialized = false;
  std::string facebookAppId;
  // Bumped by reset(), so a completion queued before a reset does nothing after it.
  std::uint64_t generation = 0;
};

// Built on first use, so code that runs during static initialisation in another source file can
// already add a sink or send an event.
State& state() {
  static State s;
  return s;
}

const StaticReset kReset([] { reset(); });

// Without an engine the zero point is the first call that gets past the check below, so the first
// such event is stamped at about 0. The two clocks have different origins, so times taken before
// and after an engine exists don't line up.
double runTime() {
  if (Engine::exists()) return Engine::current().time().realtimeSinceStartup;
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Opens, reopens or drops the data-folder log to match the current data folder. Caller holds
// the state mutex.
void syncFileSink(State& s) {
  const std::string& folder = persistentDataPath();
  const bool wanted = !folder.empty() && settings().getBool("analytics.file", true);
  // Forgetting the folder as well as the sink makes the next wanted event open the file again,
  // even if the folder is the same as before.
  if (!wanted) {
    s.fileSink.reset();
    s.fileFolder.clear();
    return;
  }
  if (s.fileSink && s.fileFolder == folder) return;
  // After a failed open the same folder isn't tried again on each event. A new folder, a reset()
  // or switching the setting off and on again allows another try.
  if (!s.fileSink && s.fileFolder == folder && s.fileWarned) return;
  s.fileFolder = folder;
  s.fileWarned = false;
  auto sink = std::make_shared<JsonLinesSink>(folder + "/" + kFileName);
  if (sink->ok()) {
    // The old sink is only released here. A dispatch on another thread that copied the pointer
    // earlier can finish its write before the file closes.
    s.fileSink = std::move(sink);
  } else {
    s.fileSink.reset();
    s.fileWarned = true;
    log::warning(fmt::format("Analytics: cannot open {}; events are not written to a file", sink->path()));
  }
}

// The common end of every event function. It runs on the caller's thread and returns after all
// sinks have recorded the event.
void dispatch(Sdk sdk, std::string_view name, std::optional<double> value, const Parameters& parameters) {
  Event event;
  event.time = runTime();
  event.sdk = sdk;
  event.name = std::string(name);
  event.value = value;
  event.parameters = parameters;
  std::vector<std::shared_ptr<Sink>> targets;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    syncFileSink(s);
    // The copied shared pointers keep each sink alive during the calls below. A sink removed
    // meanwhile may therefore still get this event, and one added meanwhile gets the next.
    targets = s.sinks;
    if (s.fileSink) targets.push_back(s.fileSink);
  }
  // Sinks run outside the lock so one may log or record without deadlocking.
  for (const auto& sink : targets) sink->record(event);
}

// Gives a whole double the same text as the integer overload of firebaseEvent: 3.0 becomes "3",
// while 2.5 fails the round trip through long long and becomes "2.5".
std::string numberText(double v) {
  // Integral values print without a fraction ("3", not "3.000000").
  if (v == static_cast<double>(static_cast<long long>(v))) return std::to_string(static_cast<long long>(v));
  return fmt::format("{}", v);
}

}  // namespace

const char* sdkName(Sdk sdk) {
  switch (sdk) {
    case Sdk::Firebase: return "firebase";
    case Sdk::Flurry: return "flurry";
    case Sdk::Facebook: return "facebook";
  }
  return "?";
}

// The pointer must not be null, since dispatch calls through it unchecked. A sink added twice
// records each event twice.
void addSink(std::shared_ptr<Sink> sink) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.sinks.push_back(std::move(sink));
}

// Compares by pointer and erases every entry for the sink, so one call undoes repeated adds. An
// unknown sink changes nothing.
void removeSink(const std::shared_ptr<Sink>& sink) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.sinks.erase(std::remove(s.sinks.begin(), s.sinks.end(), sink), s.sinks.end());
}

// The file is opened by dispatch, not here, so this is "" until the first event after start or
// reset(), even when a data folder is set.
std::string dataFolderLogPath() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.fileSink ? s.fileSink->path() : std::string();
}

void reset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.flurryInitialized = false;
  s.flurryKey.clear();
  s.facebookInitialized = false;
  s.facebookAppId.clear();
  // A completion queued at generation 4 finds 5 here and returns without running.
  ++s.generation;
  // The data folder may change between runs in one process (tests): reopen on the next event.
  s.fileSink.reset();
  s.fileFolder.clear();
  s.fileWarned = false;
}

// ---------------------------------------------------------------------------------------------
// Recorder

void Recorder::record(const Event& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
}

std::vector<Event> Recorder::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

// Returns copies, so the result stays valid while other threads record or clear.
std::vector<Event> Recorder::events(Sdk sdk) const {
  std::lock_guard lock(mutex_);
  std::vector<Event> out;
  for (const auto& e : events_)
    if (e.sdk == sdk) out.push_back(e);
  return out;
}

std::vector<std::string> Recorder::names(Sdk sdk) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : events_)
    if (e.sdk == sdk) out.push_back(e.name);
  return out;
}

// Takes no lock itself: count locks the mutex, and a std::mutex must not be locked twice by one
// thread.
bool Recorder::contains(Sdk sdk, std::string_view name) const { return count(sdk, name) > 0; }

int Recorder::count(Sdk sdk, std::string_view name) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(
      std::count_if(events_.begin(), events_.end(), [&](const Event& e) { return e.sdk == sdk && e.name == name; }));
}

void Recorder::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

// The recorder is shared with the sink list, so a dispatch still running on another thread can
// finish with it after this object is gone.
ScopedRecorder::ScopedRecorder() : recorder_(std::make_shared<Recorder>()) { addSink(recorder_); }
ScopedRecorder::~ScopedRecorder() { removeSink(recorder_); }

// ---------------------------------------------------------------------------------------------
// JSON-lines file

JsonLinesSink::JsonLinesSink(const std::string& path, std::size_t maxBytes) : path_(path), maxBytes_(maxBytes) {
  file_ = std::fopen(path.c_str(), "ab");
  // The stream position after opening for append isn't portable, so it is moved to the end before
  // being read. size_ then counts what earlier runs wrote, and the size limit holds across runs.
  if (file_ && std::fseek(file_, 0, SEEK_END) == 0) {
    const long at = std::ftell(file_);
    size_ = at > 0 ? static_cast<std::size_t>(at) : 0;
  }
}

JsonLinesSink::~JsonLinesSink() {
  if (file_) std::fclose(file_);
}

// Checks for an open file first to skip needless formatting, builds the text without the lock,
// then checks again because another thread's rotation may have closed the file in between.
void JsonLinesSink::record(const Event& event) {
  {
    std::lock_guard lock(mutex_);
    if (!file_) return;
  }
  // This JSON type sorts its keys, so a line starts with "name" and ends with "value"; readers
  // must go by key, not position. Line breaks inside strings are escaped, which keeps one event on
  // one line.
  nlohmann::json line;
  line["time"] = event.time;
  line["sdk"] = sdkName(event.sdk);
  line["name"] = event.name;
  line["value"] = event.value ? nlohmann::json(*event.value) : nlohmann::json(nullptr);
  // Set explicitly so that an event without parameters prints {} instead of null.
  line["parameters"] = nlohmann::json::object();
  for (const auto& [k, v] : event.parameters) line["parameters"][k] = v;
  // Names come from documents and may hold bytes that are not UTF-8: replace, never throw.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard lock(mutex_);
  if (!file_) return;
  // With a limit of 100 and 80 bytes written, a 20-byte line still fits and a 21-byte line rotates
  // first. An empty file never rotates, so a line longer than the whole limit is still written.
  if (size_ > 0 && size_ + text.size() > maxBytes_) {
    // As the log does: the full file steps aside as PATH.1 and a fresh one starts.
    std::fclose(file_);
    std::rename(path_.c_str(), (path_ + ".1").c_str());
    file_ = std::fopen(path_.c_str(), "wb");
    size_ = 0;
    if (!file_) return;
  }
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
  size_ += text.size();
}

// ---------------------------------------------------------------------------------------------
// Firebase

void firebaseEvent(std::string_view name) { dispatch(Sdk::Firebase, name, std::nullopt, {}); }

void firebaseEvent(std::string_view name, std::string_view parameter, std::string_view value) {
  dispatch(Sdk::Firebase, name, std::nullopt, {{std::string(parameter), std::string(value)}});
}

void firebaseEvent(std::string_view name, std::string_view parameter, long long value) {
  dispatch(Sdk::Firebase, name, std::nullopt, {{std::string(parameter), std::to_string(value)}});
}

void firebaseEvent(std::string_view name, std::string_view parameter, double value) {
  dispatch(Sdk::Firebase, name, std::nullopt, {{std::string(parameter), numberText(value)}});
}

void firebaseEvent(std::string_view name, const Parameters& parameters) {
  dispatch(Sdk::Firebase, name, std::nullopt, parameters);
}

namespace {
// Read in both directions: status to name for dependencyStatusName, and setting text to status for
// the dependency check. A new status needs a row here or both fall back to UnavailableOther.
constexpr std::pair<DependencyStatus, const char*> kStatusNames[] = {
    {DependencyStatus::Available, "Available"},
    {DependencyStatus::UnavailableDisabled, "UnavailableDisabled"},
    {DependencyStatus::UnavailableInvalid, "UnavailableInvalid"},
    {DependencyStatus::UnavailableMissing, "UnavailableMissing"},
    {DependencyStatus::UnavailablePermission, "UnavailablePermission"},
    {DependencyStatus::UnavailableUpdaterequired, "UnavailableUpdaterequired"},
    {DependencyStatus::UnavailableUpdating, "UnavailableUpdating"},
    {DependencyStatus::UnavailableOther, "UnavailableOther"},
};
}  // namespace

const char* dependencyStatusName(DependencyStatus status) {
  for (const auto& [s, n] : kStatusNames)
    if (s == status) return n;
  return "UnavailableOther";
}

// The setting is read at the call, not at delivery, so changing it afterwards doesn't alter an
// answer already queued. An unknown name is warned about even when there is no completion to tell.
void firebaseCheckAndFixDependencies(std::function<void(DependencyStatus)> completion) {
  const std::string wanted = settings().getString("analytics.firebase_status", "Available");
  DependencyStatus status = DependencyStatus::UnavailableOther;
  bool known = false;
  for (const auto& [s, n] : kStatusNames) {
    // The match is exact, including case: "available" counts as unknown and gives
    // UnavailableOther.
    if (wanted == n) {
      status = s;
      known = true;
    }
  }
  if (!known)
    log::warning(fmt::format("Analytics: unknown analytics.firebase_status \"{}\"; using UnavailableOther", wanted));
  if (!completion) return;
  // Taken now, not inside the queued task, because the task must notice a reset() that happens
  // between the two.
  const std::uint64_t generation = [] {
    std::lock_guard lock(state().mutex);
    return state().generation;
  }();
  postToMainThread([completion = std::move(completion), status, generation] {
    {
      std::lock_guard lock(state().mutex);
      if (state().generation != generation) return;
    }
    // Runs after the lock is released, so the completion may itself send events or call other
    // functions here that take the mutex.
    completion(status);
  });
}

// ---------------------------------------------------------------------------------------------
// Flurry

void flurryInit(std::string_view apiKey) {
  // A repeated call replaces the key and leaves the flag set. No event is recorded.
  std::lock_guard lock(state().mutex);
  state().flurryInitialized = true;
  state().flurryKey = std::string(apiKey);
}

bool flurryIsInitialized() {
  std::lock_guard lock(state().mutex);
  return state().flurryInitialized;
}

void flurryStartSession() { dispatch(Sdk::Flurry, "flurry_session_start", std::nullopt, {}); }

void flurryEvent(std::string_view name) { dispatch(Sdk::Flurry, name, std::nullopt, {}); }

void flurryEvent(std::string_view name, const Parameters& parameters) {
  dispatch(Sdk::Flurry, name, std::nullopt, parameters);
}

// ---------------------------------------------------------------------------------------------
// Facebook

void facebookSetAppId(std::string_view appId) {
  std::lock_guard lock(state().mutex);
  state().facebookAppId = std::string(appId);
}

std::string facebookAppId() {
  std::lock_guard lock(state().mutex);
  return state().facebookAppId;
}

bool facebookIsInitialized() {
  std::lock_guard lock(state().mutex);
  return state().facebookInitialized;
}

void facebookInit(std::function<void()> completion) {
  const std::uint64_t generation = [] {
    std::lock_guard lock(state().mutex);
    return state().generation;
  }();
  // Posted even without a completion, since the task is also what sets the flag. Two calls before
  // the queue is drained give two tasks, and each runs its own completion.
  postToMainThread([completion = std::move(completion), generation] {
    {
      std::lock_guard lock(state().mutex);
      if (state().generation != generation) return;
      // Set before the completion runs, so Facebook events sent from inside it are accepted.
      state().facebookInitialized = true;
    }
    if (completion) completion();
  });
}

namespace {
// The SDK refuses work before it is initialised; the game always checks first, so reaching this
// is a fault in the caller and is said so in the log.
bool facebookReady(std::string_view what) {
  if (facebookIsInitialized()) return true;
  log::warning(fmt::format("Analytics: Facebook SDK not initialised; dropped {}", what));
  return false;
}
}  // namespace

void facebookActivateApp() {
  if (!facebookReady("app activation")) return;
  dispatch(Sdk::Facebook, "fb_mobile_activate_app", std::nullopt, {});
}

void facebookEvent(std::string_view name, std::optional<double> value, const Parameters& parameters) {
  // (the warning's text is made only when it is written)
  if (!facebookIsInitialized() && !facebookReady(fmt::format("the event \"{}\"", name))) return;
  dispatch(Sdk::Facebook, name, value, parameters);
}

}  // namespace ql::analytics
