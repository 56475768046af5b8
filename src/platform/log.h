// The engine log: info, warning and error lines plus the engine's own event channel, sent to sinks.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

enum class LogLevel { Info, Warning, Error, Engine };

const char* logLevelName(LogLevel level);

struct LogLine {
  double time = 0;  // seconds on the run's own clock (virtual time when headless)
  LogLevel level = LogLevel::Info;
  std::string text;
};

// Formats a line as "[  12.345] info: text".
std::string formatLogLine(const LogLine& line);

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogLine& line) = 0;
};

// Keeps every line in memory; tests query it.
class CaptureSink : public LogSink {
 public:
  void write(const LogLine& line) override;
  std::vector<LogLine> lines() const;
  bool contains(std::string_view text) const;           // a line equal to text
  bool containsSubstring(std::string_view text) const;  // a line containing text
  int count(std::string_view text) const;               // lines equal to text
  // Time of the first line equal to text, or -1.
  double timeOf(std::string_view text) const;
  // Texts of all lines of a level, in order.
  std::vector<std::string> texts(LogLevel level) const;
  std::vector<std::string> texts() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

// Writes formatted lines to a stream (stderr) or a file.
class StreamSink : public LogSink {
 public:
  explicit StreamSink(std::FILE* out, bool includeEngine = true) : out_(out), includeEngine_(includeEngine) {}
  void write(const LogLine& line) override;

 private:
  std::FILE* out_;
  bool includeEngine_;
};

// Appends lines to a file. Past maxBytes the file becomes PATH.1 (replacing the one before) and
// a new file starts, so a long run keeps at most two files of about maxBytes each.
class FileSink : public LogSink {
 public:
  static constexpr std::size_t kDefaultMaxBytes = 8u << 20;
  explicit FileSink(const std::string& path, std::size_t maxBytes = kDefaultMaxBytes);
  ~FileSink() override;
  bool ok() const { return file_ != nullptr; }
  void write(const LogLine& line) override;

 private:
  std::mutex mutex_;
  std::string path_;
  std::size_t maxBytes_;
  std::size_t size_ = 0;
  std::FILE* file_ = nullptr;
};

namespace log {
void addSink(std::shared_ptr<LogSink> sink);
void removeSink(const std::shared_ptr<LogSink>& sink);
void clearSinks();
// The clock that stamps lines; the engine installs its own.
void setClock(std::function<double()> clock);

void write(LogLevel level, std::string_view text);
// Whether any sink listens: a caller that builds a line from parts can skip the work when not.
bool listening();
inline void info(std::string_view text) { write(LogLevel::Info, text); }
inline void warning(std::string_view text) { write(LogLevel::Warning, text); }
inline void error(std::string_view text) { write(LogLevel::Error, text); }
inline void engine(std::string_view text) { write(LogLevel::Engine, text); }

// While one lives, this thread's lines go nowhere (a trial run whose lines would mislead).
class ScopedSilence {
 public:
  ScopedSilence();
  ~ScopedSilence();
  ScopedSilence(const ScopedSilence&) = delete;
  ScopedSilence& operator=(const ScopedSilence&) = delete;
};
}  // namespace log

// The game's print(): an info line.
inline void print(std::string_view text) { log::info(text); }

// Adds a capture sink for the lifetime of the object (tests).
class ScopedCapture {
 public:
  ScopedCapture();
  ~ScopedCapture();
  CaptureSink& operator*() { return *sink_; }
  CaptureSink* operator->() { return sink_.get(); }

 private:
  std::shared_ptr<CaptureSink> sink_;
};

}  // namespace ql
