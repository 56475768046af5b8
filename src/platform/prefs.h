// The persistent preference store: ints, floats and strings by key, kept in SQLite.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <utility>

namespace ql {

// Every write is a committed transaction, so a kill at any moment loses nothing written before
// it. A store that cannot be opened or is corrupt is moved aside (FILE.corrupt-N) with an error
// log line and a fresh store starts. A sound store that cannot be written (a read-only file or
// folder) is not moved: its keys are copied into memory and served from there, with one error
// line; this run's changes stay in memory (readOnly() is true).
class Prefs {
 public:
  Prefs();
  ~Prefs();
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  // Opens (or creates) the store file. An empty path keeps the store in memory.
  void open(const std::string& path);
  void close();
  const std::string& path() const;

  int getInt(const std::string& key, int fallback = 0) const;
  float getFloat(const std::string& key, float fallback = 0) const;
  std::string getString(const std::string& key, const std::string& fallback = "") const;
  // Each returns whether the value was stored; a failure is also logged at error level and
  // leaves the key as it was.
  bool setInt(const std::string& key, int value);
  bool setFloat(const std::string& key, float value);
  bool setString(const std::string& key, const std::string& value);
  // Several ints in one transaction: all of them are stored, or none (false, logged).
  bool setInts(std::span<const std::pair<std::string, int>> values);
  bool hasKey(const std::string& key) const;
  // The file could be read but not written: this run serves a copy in memory.
  bool readOnly() const;
  void deleteKey(const std::string& key);
  void deleteAll();
  void save() {}  // writes are committed at once; kept for callers that ask

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The run's store (in memory until the app or a test opens a file).
Prefs& prefs();

}  // namespace ql
