// The engine log and its sinks.
#include "platform/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace ql {

// Sends log lines to a shared, replaceable list of sinks and implements the sinks that capture in
// memory, print to a stream or append to a size-limited file. A write first checks the calling
// thread's silence count and an atomic sink count, then takes the current list and the time under
// the lock and calls the sinks after releasing it. Registering or removing a sink builds a new
// list, so a write in progress keeps the one it took. The stream and file sinks share one line
// format.
const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Engine: return "engine";
  }
  return "info";
}

std::string formatLogLine(const LogLine& line) {
  // The time is padded to eight characters with three decimals: a warning "low" at 1.5 becomes "[
  // 1.500] warning: low".
  return fmt::format("[{:8.3f}] {}: {}", line.time, logLevelName(line.level), line.text);
}

void CaptureSink::write(const LogLine& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
}

std::vector<LogLine> CaptureSink::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

// Matches whole texts, not parts of them. count takes the non-recursive mutex, so it must not be
// held here.
bool CaptureSink::contains(std::string_view text) const { return count(text) > 0; }

bool CaptureSink::containsSubstring(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.text.find(text) != std::string::npos; });
}

int CaptureSink::count(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(
      std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

// Gives the time of the first exact match, or -1 if there is none.
double CaptureSink::timeOf(std::string_view text) const {
  std::lock_guard lock(mutex_);
  for (const auto& l : lines_)
    if (l.text == text) return l.time;
  return -1;
}

std::vector<std::string> CaptureSink::texts(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& l : lines_)
    if (l.level == level) out.push_back(l.text);
  return out;
}

std::vector<std::string> CaptureSink::texts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& l : lines_) out.push_back(l.text);
  return out;
}

void CaptureSink::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

void StreamSink::write(const LogLine& line) {
  if (line.level == LogLevel::Engine && !includeEngine_) return;
  std::fprintf(out_, "%s\n", formatLogLine(line).c_str());
  std::fflush(out_);
}

FileSink::FileSink(const std::string& path, std::size_t maxBytes)
    : path_(path), maxBytes_(maxBytes), file_(std::fopen(path.c_str(), "a")) {
  // Appending continues an existing file, so its current length must count towards the limit.
  if (file_ && std::fseek(file_, 0, SEEK_END) == 0) {
    const long at = std::ftell(file_);
    size_ = at > 0 ? static_cast<std::size_t>(at) : 0;
  }
}

FileSink::~FileSink() {
  if (file_) std::fclose(file_);
}

void FileSink::write(const LogLine& line) {
  const std::string text = formatLogLine(line) + "\n";
  std::lock_guard lock(mutex_);
  if (!file_) return;
  // With a limit of 100, a 20-byte line still fits after 80 bytes but rotates after 90. The size_
  // > 0 test lets a line longer than the limit go into an empty file instead of rotating it first.
  if (size_ > 0 && size_ + text.size() > maxBytes_) {
    // The full file steps aside as PATH.1; a failed rename still starts a fresh file.
    std::fclose(file_);
    std::rename(path_.c_str(), (path_ + ".1").c_str());
    file_ = std::fopen(path_.c_str(), "w");
    size_ = 0;
    // file_ stays null after a failed reopen, so later writes return early and the destructor has
    // nothing to close.
    if (!file_) return;
  }
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
  size_ += text.size();
}

namespace {
using SinkList = std::vector<std::shared_ptr<LogSink>>;
struct LogState {
  std::mutex mutex;
  // Replaced whole on every change, so a write takes one reference to the list it sends to.
  std::shared_ptr<const SinkList> sinks = std::make_shared<const SinkList>();
  // The size of sinks, readable without the lock: a line nobody hears costs one load.
  std::atomic<std::size_t> count{0};
  std::function<double()> clock;
};
// Built on first use, so sinks can be registered during static initialisation in any order.
LogState& state() {
  static LogState s;
  return s;
}
}  // namespace

namespace log {
void addSink(std::shared_ptr<LogSink> sink) {
  std::lock_guard lock(state().mutex);
  auto next = std::make_shared<SinkList>(*state().sinks);
  next->push_back(std::move(sink));
  state().count.store(next->size(), std::memory_order_release);
  state().sinks = std::move(next);
}

void removeSink(const std::shared_ptr<LogSink>& sink) {
  std::lock_guard lock(state().mutex);
  auto next = std::make_shared<SinkList>(*state().sinks);
  // Drops every entry for this sink, even if it was added twice; an unknown sink changes nothing.
  next->erase(std::remove(next->begin(), next->end(), sink), next->end());
  state().count.store(next->size(), std::memory_order_release);
  state().sinks = std::move(next);
}

void clearSinks() {
  std::lock_guard lock(state().mutex);
  state().count.store(0, std::memory_order_release);
  state().sinks = std::make_shared<const SinkList>();
}

void setClock(std::function<double()> clock) {
  std::lock_guard lock(state().mutex);
  state().clock = std::move(clock);
}

namespace {
// A count rather than a flag, so nested silences on one thread end only with the outermost.
thread_local int tSilenced = 0;
}  // namespace

ScopedSilence::ScopedSilence() { ++tSilenced; }
ScopedSilence::~ScopedSilence() { --tSilenced; }

bool listening() { return tSilenced == 0 && state().count.load(std::memory_order_acquire) > 0; }

void write(LogLevel level, std::string_view text) {
  if (!listening()) return;
  std::shared_ptr<const SinkList> sinks;
  LogLine line;
  {
    std::lock_guard lock(state().mutex);
    // The last sink may have gone between the unlocked check and taking this lock.
    if (state().sinks->empty()) return;
    sinks = state().sinks;
    // The clock runs with the mutex held, so it must not log or change the sinks.
    line.time = state().clock ? state().clock() : 0.0;
  }
  line.level = level;
  line.text = std::string(text);
  // The copied list keeps its sinks alive outside the lock, so one removed meanwhile can still
  // receive this line, and two threads may be in the same sink at once.
  for (const auto& s : *sinks) s->write(line);
}
}  // namespace log

ScopedCapture::ScopedCapture() : sink_(std::make_shared<CaptureSink>()) { log::addSink(sink_); }
ScopedCapture::~ScopedCapture() { log::removeSink(sink_); }

}  // namespace ql
