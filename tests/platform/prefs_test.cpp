// Tests of the preference store: persistence, types, a kill in the middle of writes, damaged files.
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/log.h"
#include "support/files.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using ql::test::slurp;

// Each test gets a fresh fixture, so no test sees another's files or log lines. Stores opened
// inside a test body are destroyed before these members, so they close while the folder is still
// there.
class PrefsTest : public ::testing::Test {
 protected:
  // Only the path is built here. No file exists until a test opens a store on it or writes bytes
  // to it.
  void SetUp() override { file_ = dir_ + "/prefs.sqlite"; }

  ql::ScopedCapture log_;
  ql::test::TempDir tmp_{"prefs"};
  // Initialised from tmp_, so it must stay declared after it; members are initialised in
  // declaration order.
  std::string dir_ = tmp_.string();
  std::string file_;
};

TEST_F(PrefsTest, ValuesSurviveReopening) {
  // The explicit length of 8 keeps the bytes after the embedded zero, where a plain C string would
  // stop at "a". The final letter takes two bytes in UTF-8, and 0xff and 0xfe are not valid UTF-8
  // at all.
  const std::string binary("a\0b\xff\xfe ü", 8);
  {
    ql::Prefs p;
    p.open(file_);
    EXPECT_EQ(p.path(), file_);
    p.setInt("Coins", 1250);
    p.setInt("Min", std::numeric_limits<int>::min());
    p.setInt("Max", std::numeric_limits<int>::max());
    p.setFloat("Volume", 0.75f);
    // The smallest normal float, which rounding or a short decimal form on the way to disk would
    // alter.
    p.setFloat("Tiny", 1.17549435e-38f);
    p.setString("GameId", "zeb_");
    p.setString("Bytes", binary);
    p.setString("Empty", "");
    p.setInt("Gone", 3);
    p.deleteKey("Gone");
  }
  ql::Prefs p;
  p.open(file_);
  EXPECT_EQ(p.getInt("Coins"), 1250);
  EXPECT_EQ(p.getInt("Min"), std::numeric_limits<int>::min());
  EXPECT_EQ(p.getInt("Max"), std::numeric_limits<int>::max());
  EXPECT_EQ(p.getFloat("Volume"), 0.75f);
  EXPECT_EQ(p.getFloat("Tiny"), 1.17549435e-38f);
  EXPECT_EQ(p.getString("GameId"), "zeb_");
  EXPECT_EQ(p.getString("Bytes"), binary);
  EXPECT_TRUE(p.hasKey("Empty"));
  // The non-empty fallback tells a stored empty string apart from a missing key.
  EXPECT_EQ(p.getString("Empty", "fallback"), "");
  EXPECT_FALSE(p.hasKey("Gone"));
  EXPECT_TRUE(log_->texts(ql::LogLevel::Error).empty());
}

TEST_F(PrefsTest, ReadsOfAnotherTypeGiveTheFallback) {
  ql::Prefs p;  // in memory
  EXPECT_EQ(p.path(), "");
  p.setInt("i", 7);
  p.setFloat("f", 2.5f);
  p.setString("s", "12");

  struct Case {
    const char* key;
    int asInt;
    float asFloat;
    std::string asString;
  };
  // Each key is read through all three getters. Only the getter matching the last write returns
  // the value: "s" holds "12", yet getInt gives -1, so text is not parsed as a number.
  const Case cases[] = {
      {"i", 7, -1.0f, "fb"},
      {"f", -1, 2.5f, "fb"},
      {"s", -1, -1.0f, "12"},
      {"missing", -1, -1.0f, "fb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(p.getInt(c.key, -1), c.asInt);
    EXPECT_EQ(p.getFloat(c.key, -1.0f), c.asFloat);
    EXPECT_EQ(p.getString(c.key, "fb"), c.asString);
  }
  EXPECT_EQ(p.getInt("missing"), 0);
  EXPECT_EQ(p.getString("missing"), "");

  // A write of another type replaces the key's type.
  p.setString("i", "seven");
  EXPECT_EQ(p.getInt("i", -1), -1);
  EXPECT_EQ(p.getString("i"), "seven");

  p.setFloat("nan", std::numeric_limits<float>::quiet_NaN());
  // NaN never equals itself, so EXPECT_EQ cannot be used. A lost value would show up as the
  // fallback 1.0.
  EXPECT_TRUE(std::isnan(p.getFloat("nan", 1.0f)));

  p.deleteAll();
  for (const char* key : {"i", "f", "s", "nan"}) EXPECT_FALSE(p.hasKey(key)) << key;
}

TEST_F(PrefsTest, KeysAreCaseSensitive) {
  ql::Prefs p;
  p.setInt("Unlocked", 3);
  EXPECT_EQ(p.getInt("unlocked", -1), -1);
  EXPECT_EQ(p.getInt("Unlocked"), 3);
}

// A child writes in a loop and reports each value after its write returned; it is killed at an
// arbitrary moment. Every reported value must be in the store, and the store must open cleanly.
TEST_F(PrefsTest, KillDuringWritesLosesNoCommittedValue) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child never leaves this block by running on: it loops until it is killed or calls _exit,
  // which skips destructors and keeps it from carrying on as a second test runner.
  if (pid == 0) {
    close(fds[0]);
    ql::Prefs p;
    p.open(file_);
    for (int i = 0;; ++i) {
      const std::string n = std::to_string(i);
      p.setInt("n" + n, i);
      // The length varies with i, so records differ in size: i = 100 gives "value 100" followed by
      // three x's. The parent rebuilds the same string when it checks.
      p.setString("s" + n, "value " + n + std::string(static_cast<std::size_t>(i % 97), 'x'));
      p.setFloat("last", static_cast<float>(i));
      // Sent only after all three writes returned, so a number in the pipe vouches for everything
      // stored in that round.
      if (write(fds[1], &i, sizeof i) != sizeof i) _exit(1);
    }
  }
  // The parent must drop its copy of the write end, or the draining read after the kill would wait
  // forever instead of reaching end of file.
  close(fds[1]);
  int reported = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (reported < 150 && std::chrono::steady_clock::now() < deadline) {
    int v = 0;
    if (read(fds[0], &v, sizeof v) != sizeof v) break;
    reported = v;
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";
  // The child may have reported more between the last read and the kill. Those numbers stay in the
  // pipe after its death, so draining it raises reported to the last value vouched for.
  int v = 0;
  while (read(fds[0], &v, sizeof v) == sizeof v) reported = v;
  close(fds[0]);
  ASSERT_GE(reported, 150) << "the writer was too slow";

  ql::Prefs p;
  p.open(file_);
  EXPECT_EQ(p.path(), file_);
  EXPECT_FALSE(fs::exists(file_ + ".corrupt-1"));
  EXPECT_TRUE(log_->texts(ql::LogLevel::Error).empty());
  for (int i = 0; i <= reported; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(p.getInt("n" + n, -1), i) << "lost n" << n;
    ASSERT_EQ(p.getString("s" + n), "value " + n + std::string(static_cast<std::size_t>(i % 97), 'x'));
  }
  // At least, not equal: the child may have stored a later "last" and been killed before reporting
  // it.
  EXPECT_GE(p.getFloat("last", -1), static_cast<float>(reported));
  // Still a working store.
  p.setInt("after", 1);
  EXPECT_EQ(p.getInt("after"), 1);
}

struct DamagedStore {
  const char* name;
  void (*make)(const std::string& path);
};

void garbage(const std::string& path) {
  std::string bytes;
  // A fixed formula gives the same bytes on every run, starting 7, 138, 18, so the file does not
  // begin with SQLite's signature.
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<char>((i * 131 + 7) % 251));
  std::ofstream(path, std::ios::binary) << bytes;
}
void foreignDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE photos(id INTEGER, data BLOB); INSERT INTO photos VALUES(1, x'00');", nullptr, nullptr,
               nullptr);
  sqlite3_close(db);
}
void wrongColumns(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE prefs(name TEXT, v INTEGER);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}
// A real store whose pages were overwritten in the middle.
void damagedPages(const std::string& path) {
  {
    // The inner scope closes the store before its file is overwritten through a plain stream.
    ql::Prefs p;
    p.open(path);
    for (int i = 0; i < 400; ++i)
      p.setString("key" + std::to_string(i), std::string(200, static_cast<char>('a' + i % 26)));
  }
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  // Opening with in and out keeps the existing contents. The overwrite covers bytes 12288 to
  // 28671, leaving the start of the file intact; the values alone total 80,000 bytes, so damage
  // falls in the middle.
  f.seekp(4096 * 3);
  for (int i = 0; i < 4096 * 4; ++i) f.put(static_cast<char>((i * 37) & 0xff));
}
void truncatedHeader(const std::string& path) { std::ofstream(path, std::ios::binary) << "SQLite format 3"; }

TEST_F(PrefsTest, DamagedStoreIsMovedAsideAndAFreshOneStarts) {
  const DamagedStore cases[] = {
      {"garbage bytes", garbage},
      {"another program's database", foreignDatabase},
      {"prefs table with other columns", wrongColumns},
      {"overwritten pages", damagedPages},
      {"truncated header", truncatedHeader},
  };
  for (const DamagedStore& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the folder makes ".corrupt-1" the first free name again for every case.
    tmp_.clear();
    c.make(file_);
    // Taken before the open, which moves the file, so that the moved copy can be compared byte for
    // byte.
    const std::string original = slurp(file_);
    // Drops anything logged while the damaged file was made, so the count below covers this open
    // alone.
    log_->clear();

    ql::Prefs p;
    p.open(file_);
    ASSERT_TRUE(fs::exists(file_ + ".corrupt-1"));
    EXPECT_TRUE(slurp(file_ + ".corrupt-1") == original) << "the damaged file was changed";
    const auto errors = log_->texts(ql::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(file_), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(file_ + ".corrupt-1"), std::string::npos) << errors[0];

    EXPECT_EQ(p.path(), file_);
    // The overwritten store did hold "key1", so finding it would mean old contents leaked into the
    // fresh store.
    EXPECT_FALSE(p.hasKey("key1"));
    p.setInt("Unlocked", 4);
    // Closing and reopening shows that the replacement really is on disk and is not itself taken
    // for damaged.
    p.close();
    p.open(file_);
    EXPECT_EQ(p.getInt("Unlocked"), 4);
  }
}

TEST_F(PrefsTest, EachDamagedFileGetsItsOwnName) {
  garbage(file_);
  {
    ql::Prefs p;
    p.open(file_);
  }
  // Overwrites the fresh store left by the first open, while ".corrupt-1" still exists, so the
  // second move has to pick the next number.
  garbage(file_);
  {
    ql::Prefs p;
    p.open(file_);
  }
  EXPECT_TRUE(fs::exists(file_ + ".corrupt-1"));
  EXPECT_TRUE(fs::exists(file_ + ".corrupt-2"));
  EXPECT_EQ(log_->texts(ql::LogLevel::Error).size(), 2u);
}

TEST_F(PrefsTest, UnusableLocationFallsBackToMemory) {
  ql::Prefs p;
  const std::string nowhere = dir_ + "/no/such/folder/prefs.sqlite";
  p.open(nowhere);
  // An empty path marks a store held in memory; it still accepts writes, as checked below.
  EXPECT_EQ(p.path(), "");
  const auto errors = log_->texts(ql::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(nowhere), std::string::npos);
  p.setInt("CurrentLevel", 2);
  EXPECT_EQ(p.getInt("CurrentLevel"), 2);
}

TEST_F(PrefsTest, TwoStoresOnOneFileSeeEachOthersWrites) {
  ql::Prefs a, b;
  a.open(file_);
  b.open(file_);
  a.setString("ConsentValue", "2");
  // The value was written after b opened, so b must look at the file again and not answer from a
  // copy taken at open.
  EXPECT_EQ(b.getString("ConsentValue"), "2");
  b.deleteKey("ConsentValue");
  EXPECT_FALSE(a.hasKey("ConsentValue"));
}

TEST_F(PrefsTest, ProcessStoreIsUsableBeforeOpen) {
  ql::prefs().setInt("prefs_test_key", 5);
  EXPECT_EQ(ql::prefs().getInt("prefs_test_key"), 5);
  // This store is shared by the whole process, so the key is removed for the tests that follow.
  ql::prefs().deleteKey("prefs_test_key");
}

// Fills the disk holding folder until a write fails.
void fillDisk(const std::string& folder) {
  std::ofstream filler(folder + "/filler", std::ios::binary);
  const std::string block(4096, 'f');
  // Flushing every block makes a full disk stop the loop at once. The filler file stays behind,
  // and the caller deletes it to free the space. Call this only on a small mounted disk, since
  // nothing else bounds it.
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {}
}

// A store that can be read but not written keeps serving what it holds (consent, progress),
// takes this run's changes in memory, and is neither moved aside nor changed on disk.
TEST_F(PrefsTest, ReadOnlyFolderServesTheStoredValues) {
  {
    ql::Prefs p;
    p.open(file_);
    p.setString("ConsentValue", "2");
    p.setInt("Unlocked", 4);
  }
  {
    ql::test::ReadOnlyFolder readOnly(dir_);
    if (!readOnly.available()) GTEST_SKIP() << "cannot make a read-only folder here";
    ql::Prefs p;
    p.open(file_);
    // The path stays set, unlike the fallback to memory, because the stored values are still being
    // served from this file.
    EXPECT_EQ(p.path(), file_);
    EXPECT_TRUE(p.readOnly());
    EXPECT_EQ(p.getString("ConsentValue"), "2");
    EXPECT_EQ(p.getInt("Unlocked"), 4);
    const auto errors = log_->texts(ql::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot be written"), std::string::npos) << errors[0];
    // The write reports success though it lasts only as long as this object; the reopening below
    // finds 4 again.
    EXPECT_TRUE(p.setInt("Unlocked", 5));
    EXPECT_EQ(p.getInt("Unlocked"), 5);
  }
  EXPECT_FALSE(fs::exists(file_ + ".corrupt-1"));
  ql::Prefs p;
  p.open(file_);
  EXPECT_FALSE(p.readOnly());
  EXPECT_EQ(p.getInt("Unlocked"), 4) << "the read-only run's change stayed in memory";
}

// On a full disk a write says it failed and leaves the key as it was; several keys written
// together are stored all or none.
TEST_F(PrefsTest, WritesOnAFullDiskFailAndChangeNothing) {
  // Declared before the store, so the store closes before the disk goes away.
  ql::test::TinyDisk disk(dir_, 256 * 1024);
  if (!disk.available()) GTEST_SKIP() << "cannot mount a small disk here";
  ql::Prefs p;
  p.open(file_);
  // These must succeed before the disk fills, as the later checks compare against 10 and 1.
  ASSERT_TRUE(p.setInt("Coins", 10));
  ASSERT_TRUE(p.setInt("Streak", 1));
  fillDisk(dir_);
  // Filling stops when a 4096-byte block no longer fits, so a value of 65536 bytes has no room.
  const std::string big(64 * 1024, 'x');
  EXPECT_FALSE(p.setString("Big", big));
  EXPECT_FALSE(p.hasKey("Big"));
  const std::pair<std::string, int> both[] = {{"Coins", 20}, {"Streak", 2}};
  EXPECT_FALSE(p.setInts(both));
  EXPECT_EQ(p.getInt("Coins"), 10);
  EXPECT_EQ(p.getInt("Streak"), 1);
  EXPECT_FALSE(log_->texts(ql::LogLevel::Error).empty());
  // Freeing the space is enough: the same open store then takes the same pair of writes without
  // being reopened.
  fs::remove(dir_ + "/filler");
  EXPECT_TRUE(p.setInts(both));
  EXPECT_EQ(p.getInt("Coins"), 20);
  EXPECT_EQ(p.getInt("Streak"), 2);
}

}  // namespace
