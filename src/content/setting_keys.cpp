// The known settings and the nearest-key hint for misspelt ones.
#include "content/setting_keys.h"

#include <fmt/format.h>

#include <algorithm>

#include "content/app.h"
#include "platform/settings.h"

namespace quillon {

// A setting added to the game must be listed here too, or checkSettingKeys reports it as unknown.
// The order matters slightly: nearestSettingKey keeps the earlier of two equally close entries.
const std::vector<std::string>& knownSettingKeys() {
  static const std::vector<std::string> keys = {
      "reachability",
      "connectivity_probe_url",
      "cipher_passphrase",
      "platform",
      "open_urls",
      "web_timeout_seconds",
      "daily_reward.today",
      "consent.preset",
      "analytics.file",
      "analytics.firebase_status",
      "android.installed_packages",
      "ads.profile",
      "ads.screen_density",
      "input.keyboard_fallback",
      "input.mouse_sensitivity",
      "input.gamepad_sensitivity",
      "input.invert_y",
      "input.aim_toggle",
      "input.aim_look_mouse",
      "input.aim_look_gamepad",
      "input.gamepad_dead_zone",
      "input.gamepad_curve",
      "audio.master",
      "audio.music",
      "audio.effects",
      "gameplay.enemy_damage_scale",
      "window.fullscreen",
      "window.vsync",
      "input.mouse_capture",
      "input.keyboard_response",
      "input.touch_controls",
      "render.quality",
      "render.antialiasing",
      "startup.second_splash_at",
      "window.show_fps",
  };
  return keys;
}

bool isKnownSettingKey(const std::string& key) {
  const auto& keys = knownSettingKeys();
  if (std::find(keys.begin(), keys.end(), key) != keys.end()) return true;
  if (key.rfind("input.keys.", 0) == 0) return true;  // the bindings reader names a bad control
  // ads.NETWORK.FORMAT.FIELD: the sandbox profile reader names a bad network, format or field.
  if (key.rfind("ads.", 0) == 0 && std::count(key.begin(), key.end(), '.') == 3) return true;
  return false;
}

namespace {
// Levenshtein distance in a single row: after pass i, row[j] is the cost of turning the first i
// characters of a into the first j of b.
std::size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is saved before it is overwritten, since the next column needs it as its
      // diagonal.
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}
}  // namespace

std::optional<std::string> nearestSettingKey(const std::string& key) {
  std::optional<std::string> best;
  // With the strict comparison below, the largest accepted distance is the greater of 3 and a
  // third of the key's length. For 'input.invert_x', 14 characters, that is 4, and
  // 'input.invert_y' at distance 1 qualifies. If nothing is that close, the result stays empty.
  std::size_t bestDistance = std::max<std::size_t>(3, key.size() / 3) + 1;
  for (const std::string& k : knownSettingKeys()) {
    const std::size_t d = editDistance(key, k);
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

std::string unknownSettingText(const std::string& key) {
  if (const auto near = nearestSettingKey(key))
    return fmt::format("unknown setting '{}' (did you mean '{}'?)", key, *near);
  return fmt::format("unknown setting '{}'", key);
}

std::vector<std::string> checkSettingKeys() {
  std::vector<std::string> warnings;
  for (const std::string& key : ql::settings().keysWithPrefix("")) {
    if (isKnownSettingKey(key)) continue;
    const std::string where = ql::settings().where(key);
    // This test must come before the warning below, or keys the program sets itself would be
    // reported to the player.
    if (where == key) continue;  // set by the program itself
    // The throw ends the check at the first unknown --set key, and warnings gathered so far are
    // dropped with it. Keys from elsewhere only add a line, and the loop goes on.
    if (where.rfind("--set", 0) == 0) throw UsageError(fmt::format("{}: {}", where, unknownSettingText(key)));
    warnings.push_back(fmt::format("{}: {}", where, unknownSettingText(key)));
  }
  return warnings;
}

}  // namespace quillon
