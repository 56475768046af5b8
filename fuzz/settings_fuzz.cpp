// Fuzz target: arbitrary text as a settings file; it either loads or throws SettingsError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ql::Settings s;
  try {
    s.loadText(text, "fuzz.toml");
  } catch (const ql::SettingsError&) {
    return 0;
  }
  for (const std::string& key : s.keysWithPrefix("")) {
    (void)s.getInt(key, 0);
    (void)s.getDouble(key, 0);
    (void)s.getBool(key, false);
    (void)s.getString(key);
  }
  // An override of any loaded text must also be accepted.
  if (size > 0) s.applyOverride("k=" + text);
  return 0;
}
