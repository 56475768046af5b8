// Analytics: Firebase, Flurry and Facebook app events, sent to sinks (a JSON-lines file in the
// data folder, an in-memory recorder for tests).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql::analytics {

enum class Sdk { Firebase, Flurry, Facebook };
// "firebase", "flurry", "facebook".
const char* sdkName(Sdk sdk);

// One event as every sink sees it. Parameter values are kept as text (numbers formatted).
struct Event {
  double time = 0;  // seconds since the run started (the engine's real-time clock when it runs)
  Sdk sdk = Sdk::Firebase;
  std::string name;
  std::optional<double> value;  // Facebook's "value to sum"; none for the others
  std::map<std::string, std::string> parameters;
};

using Parameters = std::map<std::string, std::string>;

// ---------------------------------------------------------------------------------------------
// Sinks

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void record(const Event& event) = 0;
};

void addSink(std::shared_ptr<Sink> sink);
void removeSink(const std::shared_ptr<Sink>& sink);

// Keeps every event in memory, in order; tests query it.
class Recorder : public Sink {
 public:
  void record(const Event& event) override;
  std::vector<Event> events() const;
  std::vector<Event> events(Sdk sdk) const;
  // Event names of one SDK, in order.
  std::vector<std::string> names(Sdk sdk) const;
  bool contains(Sdk sdk, std::string_view name) const;
  int count(Sdk sdk, std::string_view name) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Adds a Recorder for the lifetime of the object (tests).
class ScopedRecorder {
 public:
  ScopedRecorder();
  ~ScopedRecorder();
  ScopedRecorder(const ScopedRecorder&) = delete;
  ScopedRecorder& operator=(const ScopedRecorder&) = delete;
  Recorder& operator*() { return *recorder_; }
  Recorder* operator->() { return recorder_.get(); }

 private:
  std::shared_ptr<Recorder> recorder_;
};

// Appends one JSON object a line: {"time":1.25,"sdk":"facebook","name":"ADShow Admob",
// "value":1,"parameters":{}} ("value" is null when the event has none). Each line is flushed,
// so a killed run keeps every event written before. Past maxBytes the file becomes PATH.1
// (replacing the one before) and a new file starts, as the log file does.
class JsonLinesSink : public Sink {
 public:
  static constexpr std::size_t kDefaultMaxBytes = 8u << 20;
  explicit JsonLinesSink(const std::string& path, std::size_t maxBytes = kDefaultMaxBytes);
  ~JsonLinesSink() override;
  JsonLinesSink(const JsonLinesSink&) = delete;
  JsonLinesSink& operator=(const JsonLinesSink&) = delete;
  bool ok() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  void record(const Event& event) override;

 private:
  std::string path_;
  std::size_t maxBytes_;
  std::size_t size_ = 0;
  std::FILE* file_ = nullptr;
  std::mutex mutex_;
};

// The data-folder log "analytics.jsonl" is opened by itself on the first event once
// ql::persistentDataPath() is set (and reopened when that folder changes), unless the setting
// analytics.file is false. A file that cannot be opened gives one warning log line.
constexpr const char* kFileName = "analytics.jsonl";
// Path of the data-folder log in use, or "" when none is open.
std::string dataFolderLogPath();

// Returns every SDK to its first state (not initialised, no pending completions). Registered
// with the static-state reset registry; sinks stay.
void reset();

// ---------------------------------------------------------------------------------------------
// Firebase Analytics

void firebaseEvent(std::string_view name);
void firebaseEvent(std::string_view name, std::string_view parameter, std::string_view value);
void firebaseEvent(std::string_view name, std::string_view parameter, long long value);
void firebaseEvent(std::string_view name, std::string_view parameter, double value);
void firebaseEvent(std::string_view name, const Parameters& parameters);

// Result of the SDK's dependency check, as the SDK names it.
enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdaterequired,
  UnavailableUpdating,
  UnavailableOther
};
// "Available", "UnavailableMissing", ...
const char* dependencyStatusName(DependencyStatus status);
// Checks and fixes the SDK's platform dependencies. The answer comes from the setting
// analytics.firebase_status (a status name; default Available) and is delivered through the
// main-thread queue, so it arrives on a later frame, as the real check does.
void firebaseCheckAndFixDependencies(std::function<void(DependencyStatus)> completion);

// ---------------------------------------------------------------------------------------------
// Flurry

void flurryInit(std::string_view apiKey);
bool flurryIsInitialized();
// Reports the start of the current activity (a session), recorded as "flurry_session_start".
void flurryStartSession();
void flurryEvent(std::string_view name);
void flurryEvent(std::string_view name, const Parameters& parameters);

// ---------------------------------------------------------------------------------------------
// Facebook app events

// The application identifier the SDK reports under (its "first app identifier").
void facebookSetAppId(std::string_view appId);
std::string facebookAppId();
bool facebookIsInitialized();
// Initialises the SDK; it counts as initialised, and completion runs, when the main-thread queue
// is next drained (the next frame). Calling it again while initialised runs completion the same way.
void facebookInit(std::function<void()> completion = {});
// Reports app activation (recorded as the event "fb_mobile_activate_app").
void facebookActivateApp();
// value is the event's value to sum (the game passes 1).
void facebookEvent(std::string_view name, std::optional<double> value = std::nullopt,
                   const Parameters& parameters = {});

}  // namespace ql::analytics
