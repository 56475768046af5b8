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

// One key to write back into a settings file: its value as TOML text ("0.5", "true",
// "\"auto\"", "[\"J\", \"K\"]"), or none to take the key's line out of the file.
struct SettingsChange {
  std::string key;  // flattened, as Settings names it ("audio.master", "input.keys.Jump")
  std::optional<std::string> tomlValue;
};

// What a write did: ok, or why the file was left exactly as it was.
struct SettingsWriteResult {
  bool ok = true;
  std::string error;  // "PATH: problem"
  explicit operator bool() const { return ok; }
};

// Writes changes into the TOML file at path (created when missing, its folder too), keeping
// every other line and comment as it was: a key already in the file has its value replaced in
// place (the comment after it stays), a new key goes after a key of its table or under the
// table's header, or into a new [table] at the end. The new text is checked (it must read
// back as the old settings with exactly these changes) and then written to a temporary file
// in the same folder and renamed over the old one, so a failed write (a read-only folder, a
// full disk) or an unreadable or broken file leaves the old file whole. A failure is also an
// error line in the log. Callers decide which keys may be written.
SettingsWriteResult writeSettingsFile(const std::string& path, const std::vector<SettingsChange>& changes);

// The same edit on text, without touching a file (the file's name is for messages).
// Throws SettingsError when the text cannot be edited.
std::string editSettingsText(const std::string& text, const std::vector<SettingsChange>& changes,
                             const std::string& name);

// text as a TOML basic string, quoted and escaped ("a\"b" -> "\"a\\\"b\"").
std::string tomlString(const std::string& text);

}  // namespace ql
