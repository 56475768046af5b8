// Tests of the run settings: TOML flattening, conversions, overrides and error messages.
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Checks ql::Settings as a flat map from dotted key to text. The loaders turn TOML tables into
// such keys, while set and applyOverride write single entries into the same map. The typed getters
// convert an entry's text when it is read and return the caller's fallback if the key is absent or
// the text does not fit. Each test builds its own Settings, so the order of calls matters only
// within a test, where later writes replace earlier ones.
TEST(Settings, NestedTablesBecomeDottedKeys) {
  ql::Settings s;
  s.loadText(R"(
reachability = "offline"
web_timeout_seconds = 2.5

[ads.admob]
fill_rate = 0.8
latency_ms = 300
enabled = true

[ads.fb.interstitial]
error = "No Fill"

[android]
installed_packages = ["com.a.one", "com.b.two"]
inline = { x = 1, y = "two" }
)",
             "test.toml");
  EXPECT_EQ(s.getString("reachability"), "offline");
  EXPECT_DOUBLE_EQ(s.getDouble("web_timeout_seconds", 0), 2.5);
  EXPECT_DOUBLE_EQ(s.getDouble("ads.admob.fill_rate", 0), 0.8);
  EXPECT_EQ(s.getInt("ads.admob.latency_ms", 0), 300);
  EXPECT_TRUE(s.getBool("ads.admob.enabled", false));
  EXPECT_EQ(s.getString("ads.fb.interstitial.error"), "No Fill");
  // An array of strings becomes one entry, joined with commas, while an inline table is flattened
  // just like a table with a header.
  EXPECT_EQ(s.getString("android.installed_packages"), "com.a.one,com.b.two");
  EXPECT_EQ(s.getInt("android.inline.x", 0), 1);
  EXPECT_EQ(s.getString("android.inline.y"), "two");
  // Only leaves become keys, so the name of a table is not itself present.
  EXPECT_FALSE(s.has("ads.admob"));
  // The keys come back sorted, not in file order: fill_rate stands first in the text but second
  // here.
  EXPECT_EQ(s.keysWithPrefix("ads.admob."),
            (std::vector<std::string>{"ads.admob.enabled", "ads.admob.fill_rate", "ads.admob.latency_ms"}));
}

TEST(Settings, ArraysOfTablesAreNumbered) {
  ql::Settings s;
  s.loadText("[[servers]]\nhost = \"a\"\n[[servers]]\nhost = \"b\"\n", "t.toml");
  EXPECT_EQ(s.getString("servers.0.host"), "a");
  EXPECT_EQ(s.getString("servers.1.host"), "b");
}

TEST(Settings, ConversionsFallBackOnTextThatDoesNotParse) {
  ql::Settings s;
  // The fallback passed for numbers is -99, so -99 in a number column means that the text was
  // refused.
  struct Case {
    const char* text;
    int asInt;
    double asDouble;
    int asBool;  // -1: fallback
  };
  // Surrounding spaces are accepted, but trailing letters are not, and "1.5" is refused as an int
  // instead of being cut to 1. 99999999999 is beyond a 32-bit int (2147483647), so only the double
  // keeps it.
  const Case cases[] = {
      {"42", 42, 42.0, -1},    {"-7", -7, -7.0, -1},      {" 5 ", 5, 5.0, -1},
      {"+3", 3, 3.0, -1},      {"1.5", -99, 1.5, -1},     {"abc", -99, -99.0, -1},
      {"", -99, -99.0, -1},    {"12abc", -99, -99.0, -1}, {"99999999999", -99, 99999999999.0, -1},
      {"true", -99, -99.0, 1}, {"OFF", -99, -99.0, 0},    {"yes", -99, -99.0, 1},
      {"no", -99, -99.0, 0},   {"1", 1, 1.0, 1},          {"0", 0, 0.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    s.set("k", c.text);
    EXPECT_EQ(s.getInt("k", -99), c.asInt);
    EXPECT_DOUBLE_EQ(s.getDouble("k", -99.0), c.asDouble);
    if (c.asBool < 0) {
      // Asking with both fallbacks proves that the answer comes from the fallback; a fixed true or
      // false would fail one of the two.
      EXPECT_TRUE(s.getBool("k", true));
      EXPECT_FALSE(s.getBool("k", false));
    } else {
      // The fallback is the opposite of the expected answer: for "yes" it is false and true is
      // expected, so the check passes only if the text was really parsed.
      EXPECT_EQ(s.getBool("k", c.asBool == 0), c.asBool == 1);
    }
  }
  EXPECT_EQ(s.getInt("absent", 11), 11);
  EXPECT_EQ(s.get("absent"), std::nullopt);
}

TEST(Settings, LaterSourcesOverrideEarlierOnes) {
  ql::Settings s;
  s.loadText("a = 1\nb = \"keep\"\n[t]\nc = 3\n", "first.toml");
  // Loading merges key by key: a is replaced, b survives, and table t gains d without losing c.
  s.loadText("a = 2\n[t]\nd = 4\n", "second.toml");
  s.applyOverride("t.c=30");
  s.applyOverride(" open_urls = log ");
  s.applyOverride("empty=");
  EXPECT_EQ(s.getInt("a", 0), 2);
  EXPECT_EQ(s.getString("b"), "keep");
  EXPECT_EQ(s.getInt("t.c", 0), 30);
  EXPECT_EQ(s.getInt("t.d", 0), 4);
  EXPECT_EQ(s.getString("open_urls"), "log");
  EXPECT_TRUE(s.has("empty"));
  // A key that is present with empty text gives that text, not the fallback "x".
  EXPECT_EQ(s.getString("empty", "x"), "");
  s.applyOverride("url=http://h/?a=b");  // only the first '=' splits
  EXPECT_EQ(s.getString("url"), "http://h/?a=b");
}

TEST(Settings, BadOverridesThrow) {
  ql::Settings s;
  EXPECT_THROW(s.applyOverride("no_equals_sign"), ql::SettingsError);
  EXPECT_THROW(s.applyOverride("=value"), ql::SettingsError);
}

TEST(Settings, SyntaxErrorNamesFileLineAndColumnAndChangesNothing) {
  ql::Settings s;
  s.set("a", "old");
  try {
    s.loadText("a = \"new\"\n[ads]\nfill = = 3\n", "quillon.toml");
    FAIL() << "no error";
  } catch (const ql::SettingsError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("quillon.toml:3:", 0), 0u) << what;
    EXPECT_GT(what.size(), std::string("quillon.toml:3:8: ").size()) << what;
  }
  EXPECT_EQ(s.getString("a"), "old");
  EXPECT_THROW(s.loadText("[a]\nx = 1\n[a]\n", "dup.toml"), ql::SettingsError);
}

TEST(Settings, FilesLoadAndAMissingFileIsNotAnError) {
  const ql::test::TempDir tmp("settings");
  const std::string dir = tmp.string();
  ql::Settings s;
  EXPECT_NO_THROW(s.loadFile(dir + "/absent.toml"));
  std::ofstream(dir + "/quillon.toml") << "platform = \"desktop\"\n\nbroken = [1,\n";
  try {
    s.loadFile(dir + "/quillon.toml");
    FAIL() << "no error";
  } catch (const ql::SettingsError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(dir + "/quillon.toml:", 0), 0u) << e.what();
  }
  // Opening the stream truncates the broken text, and the temporary stream closes at the end of
  // the statement, so the load below sees the whole new file.
  std::ofstream(dir + "/quillon.toml") << "platform = \"desktop\"\n";
  s.loadFile(dir + "/quillon.toml");
  EXPECT_EQ(s.getString("platform"), "desktop");
  EXPECT_THROW(s.loadFile(dir), ql::SettingsError);  // a folder
}

// Only a regular file of at most 1 MiB is read: a FIFO would hold the start for ever and a link
// to a device would feed it without end.
TEST(Settings, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
  const ql::test::TempDir tmp("settings");
  const fs::path dir = tmp.path();
  // This must succeed before going on: a missing file is no error, so without the FIFO the loop
  // below would report a misleading "read".
  ASSERT_EQ(::mkfifo((dir / "fifo.toml").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero.toml");
  // This is 2 + 1048576 + 1 = 1048579 bytes, 3 over the limit. The next file is 21 + 2 + 1048536 +
  // 1 = 1048560 bytes, 16 under it.
  std::ofstream(dir / "big.toml") << "# " << std::string(1u << 20, 'x') << "\n";
  std::ofstream(dir / "fits.toml") << "platform = \"desktop\"\n# " << std::string((1u << 20) - 40, 'x') << "\n";
  // A link is judged by what it points at: this one leads to a regular file and is read, while
  // zero.toml leads to a device and is refused.
  fs::create_symlink(dir / "fits.toml", dir / "link.toml");
  const std::pair<const char*, const char*> refused[] = {
      {"fifo.toml", "not a regular file"}, {"zero.toml", "not a regular file"}, {"big.toml", "larger than 1 MiB"}};
  for (const auto& [name, problem] : refused) {
    SCOPED_TRACE(name);
    ql::Settings s;
    try {
      s.loadFile((dir / name).string());
      ADD_FAILURE() << "read";
    } catch (const ql::SettingsError& e) {
      EXPECT_EQ(std::string(e.what()), (dir / name).string() + ": cannot read settings: " + problem);
    }
  }
  for (const char* name : {"fits.toml", "link.toml"}) {
    ql::Settings s;
    s.loadFile((dir / name).string());
    EXPECT_EQ(s.getString("platform"), "desktop") << name;
  }
}

}  // namespace
