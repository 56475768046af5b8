// Tests of writing settings back: edits that keep the user's lines, the atomic replace, and
// failed writes that leave the old file whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <sys/stat.h>

#include "platform/log.h"
#include "platform/settings.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Checks settings edits at two levels: editSettingsText turns old text and a list of changes into
// new text, and writeSettingsFile applies such changes to a file on disk. The first reports
// trouble by throwing SettingsError, the second through the ok and error fields of its result.
// Both take SettingsChange values, built here by set and drop. The file tests work in a temporary
// folder of their own and compare raw bytes before and after, so a failed write must leave the old
// content exactly as it was.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream closes on return, so the bytes are in the file before the caller goes on.
void writeAll(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The value is TOML source, not plain text: a string needs its own quotes, as in "\"high\"", while
// 0.8 or true stands bare.
ql::SettingsChange set(std::string key, std::string value) { return {std::move(key), std::move(value)}; }
// An absent value means that the key is taken out, which differs from setting it to an empty
// string.
ql::SettingsChange drop(std::string key) { return {std::move(key), std::nullopt}; }

// The last argument is the name that error messages carry; the broken-file case below looks for
// "quillon.toml:1".
std::string edit(const std::string& text, const std::vector<ql::SettingsChange>& changes) {
  return ql::editSettingsText(text, changes, "quillon.toml");
}

// Each case: the file before, the changes, the file after (byte for byte).
TEST(SettingsWriter, EditsKeepEveryOtherLineAndComment) {
  struct Case {
    const char* what;
    std::string before;
    std::vector<ql::SettingsChange> changes;
    std::string after;
  };
  // Several changes are applied in the order given, so the empty file gets music before master. A
  // new table is set off by a blank line, unless it opens the file. In the multibyte case each
  // \xC3\xA9 pair is one character in two bytes, so the closing quote of name is the 12th
  // character of its line but the 14th byte; mixing up the two counts would cut the value in the
  // wrong place.
  const std::vector<Case> cases = {
      {"a value replaced in place keeps its comment and spacing",
       "# my settings\n[audio]\nmaster   = 0.5   # quiet at night\nmusic = 1\n",
       {set("audio.master", "0.8")},
       "# my settings\n[audio]\nmaster   = 0.8   # quiet at night\nmusic = 1\n"},
      {"a new key goes after the last key of its table",
       "[audio]\nmaster = 0.5\n\n[window]\nvsync = true\n",
       {set("audio.effects", "0.25")},
       "[audio]\nmaster = 0.5\neffects = 0.25\n\n[window]\nvsync = true\n"},
      {"a dotted sibling's prefix is kept", "input.invert_y = true\n", {set("input.aim_toggle", "false")},
       "input.invert_y = true\ninput.aim_toggle = false\n"},
      {"a table with only a header takes the key under it", "[input]\n[input.keys]\nJump = \"J\"\n",
       {set("input.mouse_capture", "false")}, "[input]\nmouse_capture = false\n[input.keys]\nJump = \"J\"\n"},
      {"a missing table is added at the end", "reachability = \"offline\"\n", {set("render.quality", "\"high\"")},
       "reachability = \"offline\"\n\n[render]\nquality = \"high\"\n"},
      {"an empty file", "", {set("audio.music", "0.5"), set("audio.master", "1.0")},
       "[audio]\nmusic = 0.5\nmaster = 1.0\n"},
      {"a top-level key goes above the first table", "# top\n[audio]\nmaster = 1\n", {set("platform", "\"desktop\"")},
       "# top\nplatform = \"desktop\"\n[audio]\nmaster = 1\n"},
      {"a last line without a line end", "[audio]\nmaster = 1", {set("audio.music", "0.5")},
       "[audio]\nmaster = 1\nmusic = 0.5\n"},
      {"a key name that needs quotes", "[input.keys]\nJump = \"J\"\n", {set("input.keys.Weapon 1", "\"1\"")},
       "[input.keys]\nJump = \"J\"\n\"Weapon 1\" = \"1\"\n"},
      {"a multi-line array is replaced whole", "[input.keys]\nFire = [\n  \"Mouse0\",\n  \"K\",\n] # two\nJump = \"J\"\n",
       {set("input.keys.Fire", "[\"L\"]")}, "[input.keys]\nFire = [\"L\"] # two\nJump = \"J\"\n"},
      {"a key taken out loses its line, the comment above stays",
       "[input.keys]\n# jump on J\nJump = \"J\" # mine\nFire = \"K\"\n", {drop("input.keys.Jump")},
       "[input.keys]\n# jump on J\nFire = \"K\"\n"},
      {"taking out a key that is not there changes nothing", "[audio]\nmaster = 1\n", {drop("audio.music")},
       "[audio]\nmaster = 1\n"},
      {"Windows line ends stay", "[audio]\r\nmaster = 1\r\n", {set("audio.master", "0.5"), set("audio.music", "0")},
       "[audio]\r\nmaster = 0.5\r\nmusic = 0\r\n"},
      {"text after a multibyte character", "[a]\nname = \"\xC3\xA9t\xC3\xA9\" # \xC3\xA9\nx = 1\n",
       {set("a.x", "2"), set("a.name", "\"hiver\"")}, "[a]\nname = \"hiver\" # \xC3\xA9\nx = 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(edit(c.before, c.changes), c.after);
  }
}

TEST(SettingsWriter, RefusesWhatWouldChangeOtherSettingsOrIsNotAValue) {
  // The problem field is only a part of the expected message, so the wording around it may change
  // freely.
  struct Case {
    const char* what;
    std::string before;
    ql::SettingsChange change;
    const char* problem;
  };
  // The first value would be valid TOML if pasted into the file, but would add ads.x, so a value
  // has to be checked on its own. The inline table is valid too, but would create audio.master.a
  // instead of audio.master. Dropping master from the one-line audio table would take music with
  // it, and TOML does not let an inline table be extended from outside its braces.
  const std::vector<Case> cases = {
      {"a value that smuggles in another line", "[audio]\nmaster = 1\n", set("audio.master", "1\n[ads]\nx = 2"),
       "TOML value for audio.master"},
      {"a value that is not TOML", "", set("audio.master", "loud"), "is not a TOML value"},
      {"an inline table", "", set("audio.master", "{ a = 1 }"), "not a single TOML value"},
      {"a key that names a table", "[audio]\nmaster = 1\n", set("audio", "1"), "is a table"},
      {"a key inside an inline table cannot be taken out", "audio = { master = 1, music = 1 }\n",
       drop("audio.master"), "shares its line"},
      {"a new key for an inline table", "audio = { master = 1 }\n", set("audio.music", "0.5"), "would not read back"},
      {"a broken file", "[audio\nmaster = 1\n", set("audio.master", "1"), "quillon.toml:1"},
      {"an empty name", "", set("", "1"), "is not a setting's name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // The returned text does not matter here: each case must throw before it yields any.
      edit(c.before, {c.change});
      ADD_FAILURE() << "no error";
    } catch (const ql::SettingsError& e) {
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
    }
  }
}

TEST(SettingsWriter, StringsAreQuotedSoTheyReadBackAsGiven) {
  // The round trip goes through tomlString, the editor and the loader, and compares the value, not
  // the form of the escapes. TOML allows neither a raw line end nor the control character \x01 in
  // a basic string, so both depend on escaping.
  for (const std::string text : {"plain", "a \"quoted\" word", "back\\slash", "two\nlines", "tab\there", "\x01"}) {
    ql::Settings s;
    s.loadText(edit("", {set("x.y", ql::tomlString(text))}), "t.toml");
    EXPECT_EQ(s.getString("x.y"), text);
  }
}

TEST(SettingsWriter, WritesTheFileAndTheNextReadSeesIt) {
  ql::test::TempDir dir("settings-writer");
  const fs::path file = dir / "quillon.toml";
  writeAll(file, "# keep me\n[audio]\nmaster = 1 # full\n");
  ::chmod(file.c_str(), 0600);
  // One call carries both kinds of edit: the first replaces a value in place, the second needs a
  // table that the file does not have yet.
  const auto r = ql::writeSettingsFile(file.string(), {set("audio.master", "0.3"), set("window.fullscreen", "true")});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(readAll(file), "# keep me\n[audio]\nmaster = 0.3 # full\n\n[window]\nfullscreen = true\n");
  ql::Settings s;
  s.loadFile(file.string());
  EXPECT_DOUBLE_EQ(s.getDouble("audio.master", 0), 0.3);
  EXPECT_TRUE(s.getBool("window.fullscreen", false));
  // The file keeps its mode, and no temporary file is left beside it.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask strips the file type bits from st_mode and leaves the permissions. A replacement file
  // created with default permissions would usually not be 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The distance counts the folder's entries; 1 means that quillon.toml stands alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SettingsWriter, MakesTheFileAndItsFolderWhenMissing) {
  ql::test::TempDir dir("settings-writer");
  // Two folder levels are missing, config and quillon, so making just the last one would not be
  // enough.
  const fs::path file = dir / "config" / "quillon" / "quillon.toml";
  const auto r = ql::writeSettingsFile(file.string(), {set("input.invert_y", "true")});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(readAll(file), "[input]\ninvert_y = true\n");
}

TEST(SettingsWriter, TakingKeysOutOfAMissingFileMakesNoFile) {
  ql::test::TempDir dir("settings-writer");
  const fs::path file = dir / "quillon.toml";
  const auto r = ql::writeSettingsFile(file.string(), {drop("audio.master"), drop("input.keys.Jump")});
  // Having nothing to take out counts as success, and that success must not leave an empty file
  // behind.
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(fs::exists(file));
}

TEST(SettingsWriter, ALinkKeepsPointingAtTheFileItNames) {
  ql::test::TempDir dir("settings-writer");
  fs::create_directories(dir / "dotfiles");
  writeAll(dir / "dotfiles" / "quillon.toml", "[audio]\nmaster = 1\n");
  fs::create_symlink(dir / "dotfiles" / "quillon.toml", dir / "quillon.toml");
  ASSERT_TRUE(ql::writeSettingsFile((dir / "quillon.toml").string(), {set("audio.master", "0.5")}).ok);
  // A replacement renamed over the link's own path would turn the link into a regular file and
  // leave the target old. Both checks are needed to show that the write went through to the
  // target.
  EXPECT_TRUE(fs::is_symlink(dir / "quillon.toml"));
  EXPECT_EQ(readAll(dir / "dotfiles" / "quillon.toml"), "[audio]\nmaster = 0.5\n");
}

TEST(SettingsWriter, AReadOnlyFolderIsReportedAndTheOldFileStays) {
  ql::test::TempDir dir("settings-writer");
  const fs::path file = dir / "quillon.toml";
  const std::string old = "[audio]\nmaster = 1\n";
  writeAll(file, old);
  // The sink collects log lines, because the failure has to show up in the log as well as in the
  // returned error.
  auto sink = std::make_shared<ql::CaptureSink>();
  ql::log::addSink(sink);
  {
    // The inner block ends the guard's life before the checks below look at the folder.
    ql::test::ReadOnlyFolder readOnly(dir.path());
    if (!readOnly.available()) {
      // GTEST_SKIP returns from the test at once, so the sink has to be removed here too, or it
      // would stay registered during later tests.
      ql::log::removeSink(sink);
      GTEST_SKIP() << "cannot make a read-only folder here";
    }
    const auto r = ql::writeSettingsFile(file.string(), {set("audio.master", "0.5")});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(file.string()), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("cannot write"), std::string::npos) << r.error;
  }
  ql::log::removeSink(sink);
  EXPECT_TRUE(sink->containsSubstring("settings not saved: " + file.string()));
  EXPECT_EQ(readAll(file), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SettingsWriter, AFullDiskIsReportedAndTheOldFileStays) {
  ql::test::TempDir dir("settings-writer");
  fs::create_directories(dir / "disk");
  ql::test::TinyDisk disk(dir / "disk", 64 * 1024);
  if (!disk.available()) GTEST_SKIP() << "cannot mount a tiny disk here";
  const fs::path file = dir / "disk" / "quillon.toml";
  const std::string old = "[audio]\nmaster = 1\n";
  writeAll(file, old);
  {
    // The disk fills up except for a little less than the new file needs.
    std::ofstream filler(dir / "disk" / "filler", std::ios::binary);
    const std::string block(1024, 'x');
    // Flushing each 1 KiB block makes a full disk show up in the loop condition at once instead of
    // staying hidden in the stream's buffer. The filler file stays in place, so its space remains
    // taken during the write below.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  // The new text is over 9000 bytes, far more than the 1 KiB block that no longer fitted.
  const auto r = ql::writeSettingsFile(file.string(), {set("gameplay.text", ql::tomlString(std::string(9000, 'a')))});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("cannot write"), std::string::npos) << r.error;
  EXPECT_EQ(readAll(file), old);
  EXPECT_FALSE(fs::exists(dir / "disk" / ".quillon.toml.XXXXXX"));
  int temps = 0;
  // The check above knows only the unfilled name pattern. Counting by prefix also finds a leftover
  // whose X's were replaced by other characters.
  for (const auto& e : fs::directory_iterator(dir / "disk"))
    if (e.path().filename().string().rfind(".quillon.toml.", 0) == 0) ++temps;
  EXPECT_EQ(temps, 0);
}

TEST(SettingsWriter, ABrokenFileIsNotOverwritten) {
  ql::test::TempDir dir("settings-writer");
  const fs::path file = dir / "quillon.toml";
  const std::string old = "[audio\nmaster = 1\n";
  writeAll(file, old);
  const auto r = ql::writeSettingsFile(file.string(), {set("audio.master", "0.5")});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(file.string() + ":1"), std::string::npos) << r.error;
  EXPECT_EQ(readAll(file), old);
}

}  // namespace
