// The settings the game reads, so that a misspelt key is named instead of silently ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillon {

// Every key the game reads by name ([input.keys] entries and the ads.NETWORK.FORMAT.FIELD
// family are checked by their own readers and count as known here).
const std::vector<std::string>& knownSettingKeys();
bool isKnownSettingKey(const std::string& key);
// The known key closest to a misspelt one (edit distance), when one is close enough.
std::optional<std::string> nearestSettingKey(const std::string& key);
// "unknown setting 'input.invert_x' (did you mean 'input.invert_y'?)"
std::string unknownSettingText(const std::string& key);

// Checks the run's settings: a key from the settings file that the game does not know gives a
// warning line ("FILE:LINE: unknown setting ..."), returned for the caller to print and log; a
// key given with --set throws UsageError ("--set KEY: unknown setting ...", exit 2).
std::vector<std::string> checkSettingKeys();

}  // namespace quillon
