// The progress keys' reads, writes and rules.
#include "common/game_keys.h"

#include <limits>

#include "platform/prefs.h"
#include "platform/runtime.h"

// Reads and writes the progress values straight through the preference store, with no copy kept
// here, so each rule below works on what is stored at that moment. The rules go through the plain
// getters and setters.
int Progress::currentLevel() { return ql::prefs().getInt(kCurrentLevel, 0); }
void Progress::setCurrentLevel(int level) { ql::prefs().setInt(kCurrentLevel, level); }
int Progress::unlocked() { return ql::prefs().getInt(kUnlocked, 0); }
void Progress::setUnlocked(int level) { ql::prefs().setInt(kUnlocked, level); }
int Progress::totalEarning() { return ql::prefs().getInt(kTotalEarning, 0); }
void Progress::setTotalEarning(int coins) { ql::prefs().setInt(kTotalEarning, coins); }
void Progress::setCurrentMission(int mission) { ql::prefs().setInt(kCurrentMission, mission); }

int Progress::addTotalEarning(int coins) {
  // Summed in a wider type so that the clamp sees the true total: 2147483647 plus 1 stores
  // 2147483647.
  const long long sum = static_cast<long long>(totalEarning()) + coins;
  const int total = sum > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                    : sum < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                            : static_cast<int>(sum);
  setTotalEarning(total);
  return total;
}

int Progress::readUnlockedClamped(int levelCount) {
  const int read = unlocked();
  // With 5 levels a stored 7 becomes 4, yet 7 is returned; a levelCount of 0 leaves the store
  // alone.
  if (levelCount > 0 && read >= levelCount) setUnlocked(levelCount - 1);
  return read;
}

int Progress::advanceAfterSuccess(int missions) {
  const int next = currentLevel() + 1;
  const int level = next < missions ? next : ql::random().range(0, missions);
  setCurrentLevel(level);
  const int open = unlocked();
  // Grows by one even after a random jump: 2 unlocked and new level 6 gives 3.
  if (open < level) setUnlocked(open + 1);
  return level;
}
