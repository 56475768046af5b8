// Fuzz target: arbitrary settings text edited with an arbitrary key and value (the input's first
// line the key, its second the value's TOML text, empty to take the key out, the rest the file).
// The edit either throws SettingsError or gives text that reads back with the key changed as
// asked and every other setting as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto first = input.find('\n');
  if (first == std::string::npos) return 0;
  const auto second = input.find('\n', first + 1);
  if (second == std::string::npos) return 0;
  const std::string key = input.substr(0, first);
  const std::string value = input.substr(first + 1, second - first - 1);
  const std::string text = input.substr(second + 1);
  ql::SettingsChange change{key, value.empty() ? std::nullopt : std::optional<std::string>(value)};
  ql::Settings before;
  std::string out;
  try {
    before.loadText(text, "fuzz.toml");
    out = ql::editSettingsText(text, {change}, "fuzz.toml");
  } catch (const ql::SettingsError&) {
    return 0;
  }
  ql::Settings after;
  after.loadText(out, "fuzz.toml");  // must read: the edit checked it
  if (!change.tomlValue && after.has(key)) std::abort();
  if (change.tomlValue && !after.has(key)) std::abort();
  for (const std::string& k : before.keysWithPrefix(""))
    if (k != key && after.getString(k) != before.getString(k)) std::abort();
  for (const std::string& k : after.keysWithPrefix(""))
    if (k != key && !before.has(k)) std::abort();
  return 0;
}
