// Run settings: quillon.toml in the data folder, overridden by command-line flags.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ql {

// A settings file that cannot be read as TOML: names the file, line and problem.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Flat key-value settings. Nested TOML tables become dotted keys ("ads.admob.fill_rate").
// Values are kept as text and converted on read.
class Settings {
 public:
  // Reads a TOML file on top of the current values. A missing file is not an error; a file
  // with a syntax error throws SettingsError("FILE:LINE:COLUMN: problem"), and so does anything
  // but a regular file of at most 1 MiB (a FIFO, a device, a folder).
  void loadFile(const std::string& path);
  // Reads TOML text (name is used in error messages).
  void loadText(const std::string& text, const std::string& name);
  // "key=value" as given to --set; throws SettingsError when there is no '='.
  void applyOverride(const std::string& assignment);

  void set(const std::string& key, const std::string& value);
  bool has(const std::string& key) const;
  void erase(const std::string& key);
  std::optional<std::string> get(const std::string& key) const;
  std::string getString(const std::string& key, const std::string& fallback = "") const;
  // Numbers and flags that do not parse give the fallback.
  int getInt(const std::string& key, int fallback) const;
  double getDouble(const std::string& key, double fallback) const;
  bool getBool(const std::string& key, bool fallback) const;  // true/false/1/0/yes/no/on/off
  // Every key that starts with prefix (e.g. "ads.").
  std::vector<std::string> keysWithPrefix(const std::string& prefix) const;
  // Where a key's value came from, for error messages: "FILE:LINE" for a file's key,
  // "--set KEY" for a command-line override, "KEY" for one set in code.
  std::string where(const std::string& key) const;
  void clear();

 private:
  std::map<std::string, std::string> values_;
  std::map<std::string, std::string> origins_;
};

// The run's settings.
Settings& settings();

}  // namespace ql
