// Fuzz target: arbitrary command lines (arguments split at NUL bytes) for the game's parser; each
// is either refused with UsageError or gives options within their documented ranges.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/app.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back().push_back(static_cast<char>(data[i]));
  }
  quillon::AppOptions o;
  try {
    o = quillon::parseArgs(args);
  } catch (const quillon::UsageError&) {
    return 0;
  }
  if (!o.infoText.empty()) return 0;  // --help, --version or --help-man: printed, nothing runs
  const bool sound = o.frames >= -1 && (o.seconds == -1 || (std::isfinite(o.seconds) && o.seconds >= 0)) &&
                     std::isfinite(o.screenshotAt) && o.screenshotAt >= 0 && o.firstScene >= 0 && o.firstScene <= 5 &&
                     o.width >= 64 && o.height >= 64 && (o.screenshot.empty() || !o.headless);
  if (!sound) __builtin_trap();
  // No accepted assignment names the pass phrase as the settings store reads the key.
  for (const std::string& kv : o.sets) {
    std::string key = kv.substr(0, kv.find('='));
    key.erase(0, key.find_first_not_of(" \t\r\n"));
    key.erase(key.find_last_not_of(" \t\r\n") + 1);
    if (key == "cipher_passphrase") __builtin_trap();
  }
  return 0;
}
