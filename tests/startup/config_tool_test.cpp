// quillon-config check and dump: verdicts, messages and exit codes, and the dumped state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "cipher_fixture.h"
#include "config_docs.h"
#include "startup/agame_utils.h"
#include "startup/config_tool.h"
#include "startup/string_cipher.h"
#include "support/temp_dir.h"

using namespace quillon;

using namespace configtest;

namespace {

// Runs the check and dump subcommands inside the test process and compares their exit codes and
// their captured output. A test writes or names a document, passes it with its options through
// run, and reads the result from a ToolRun. Check tells errors, warnings and notes apart, and only
// errors make a readable document fail; dump prints the state after each document as JSON. Both
// work on the same static state as the game's parser, which is why the fixture builds on
// ConfigTest.
struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// Adds a temporary folder to the reset that ConfigTest does, so files written by one test are not
// seen by another.
class ConfigToolTest : public ConfigTest {
 protected:
  // Returns the full path to pass on as an argument. A failed write is recorded with EXPECT, since
  // ASSERT cannot be used in a function that returns a value; the test then goes on with the path.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(ql::writeFile(path, text));
    return path;
  }

  // Runs a subcommand with the data folder set to the (empty) test folder.
  ToolRun run(int (*command)(const std::vector<std::string>&), std::vector<std::string> args) {
    // The arguments were taken by value, so adding the option does not change the caller's list.
    args.push_back("--data-dir");
    args.push_back(dir_.string());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = command(args);
    // Fetching the text also ends the capture, so both streams must be fetched once before run is
    // called again. Braces evaluate their elements from left to right, which puts stdout before
    // stderr.
    ToolRun r{code, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    return r;
  }

  ql::test::TempDir dir_{"config-tool"};
};

Ids local() { return Ids::fixture("local_full.xml"); }
Ids global() { return Ids::fixture("global_full.xml"); }

TEST_F(ConfigToolTest, CompleteDocumentsAreUsable) {
  for (const auto& [name, stage] : {std::pair{"local_full.xml", "local"}, std::pair{"global_full.xml", "global"},
                                    std::pair{"account_backfill.xml", "account"}}) {
    SCOPED_TRACE(name);
    ToolRun r = run(runConfigCheck, {fixturePath(name), "--stage", stage, "--plain"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // The full line with its three zeros is required, so a stray warning or note on a fixture
    // would fail here even though the exit code stayed 0.
    EXPECT_NE(r.out.find("result: usable; 0 errors, 0 warnings, 0 notes"), std::string::npos) << r.out;
  }
}

// The checker goes on after the row where the game would stop, so the later problems appear in the
// same report while the result line names the first stop.
TEST_F(ConfigToolTest, EachProblemIsReportedWithItsRowAndTheParseStopIsNamed) {
  Ids doc = global().erase("FBNative_Loading_AllID").erase("FBNativeLoadingID");
  doc.set("Mystery", "x").set("NativePopupCount", "-2").set("GICONUR_B", "http://h.x/noext");
  // The encoded slashes are not decoded: the name is the part after the last real slash, without
  // its extension, and it is refused as a file name in that form.
  doc.set("FullInsterUR_C", "http://h.x/a/..%2f..%2fescape.jpg");
  const std::string path = write("global.xml", doc.xml());
  ToolRun r = run(runConfigCheck, {path, "--stage", "global", "--plain"});
  EXPECT_EQ(r.code, 1);
  // The totals add up from these lines: rows 33, 68 and 103 are the three errors, and Mystery and
  // rows 107 and 108 are the three warnings. The single bad count makes two errors because it is
  // read at two rows.
  for (const char* line :
       {"  Mystery: warning: attribute the configuration does not know (ignored)\n",
        "  row 33 FBNative_Loading_AllID: error: required attribute is missing, and so is FBNativeLoadingID",
        "  row 68 NativePopupCount: error: count -2 is negative\n",
        "  row 103 NativePopupCount: error: count -2 is negative\n",
        "  row 107 GICONUR_B: warning: no product name in \"http://h.x/noext\" (the address is skipped)\n",
        "  row 108 FullInsterUR_C: warning: product name \"..%2f..%2fescape\" cannot name a cache file",
        "result: not usable: the game's parse stops at row 33 (FBNative_Loading_AllID); 3 errors, 3 warnings, 0 "
        "notes\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << r.out;
  }
}

// Values the game reads without a complaint but not as meant: each is a warning, and the
// document stays usable.
TEST_F(ConfigToolTest, ValuesTheGameMisreadsAreWarnings) {
  struct Case {
    const char* attribute;
    const char* value;
    const char* line;  // nullptr: no warning
  };
  // The boolean cases follow the parser's rule of looking for a t: "tru" has one and is read as
  // true, "maybe" and "yes" have none and are read as false. "TRUE" is accepted in capitals
  // without a warning.
  const Case cases[] = {
      {"FBLoadingFill", "maybe",
       "row 54 FBLoadingFill: warning: \"maybe\" is not a boolean (true or false); the game reads it as false"},
      {"FBPanelFill", "yes",
       "row 55 FBPanelFill: warning: \"yes\" is not a boolean (true or false); the game reads it as false"},
      {"AD_RoundRobin", "TRUE", nullptr},
      {"AD_BigBanner", "tru",
       "row 58 AD_BigBanner: warning: \"tru\" is not a boolean (true or false); the game reads it as true"},
      {"AUR", "", "row 114 AUR: warning: empty: no account document is fetched"},
      {"adDelay", "soon", "row 72 adDelay: warning: \"soon\" is not a number of seconds"},
      {"adDelay", "-1", "row 72 adDelay: warning: \"-1\" is not a number of seconds"},
      {"adDelay", "2.5", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
    // Each case overwrites the same file with a fresh copy of the fixture, so the document differs
    // from a complete one in a single attribute.
    const std::string path = write("global.xml", global().set(c.attribute, c.value).xml());
    ToolRun r = run(runConfigCheck, {path, "--stage", "global", "--plain"});
    EXPECT_EQ(r.code, 0) << r.out;
    if (c.line) {
      EXPECT_NE(r.out.find(std::string("  ") + c.line), std::string::npos) << r.out;
      // Exactly one warning is expected, which also rules out side effects of the changed value on
      // other rows.
      EXPECT_NE(r.out.find("result: usable; 0 errors, 1 warning, 0 notes"), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("result: usable; 0 errors, 0 warnings, 0 notes"), std::string::npos) << r.out;
    }
  }
}

// An attribute that is known but not read in the chosen stage is a note, not a warning, and does
// not affect the exit code.
TEST_F(ConfigToolTest, AttributesOfOtherStagesAreNotes) {
  ToolRun r = run(runConfigCheck, {fixturePath("global_full.xml"), "--stage", "local", "--plain"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("row 67 LocalNativePopup: note: not read in the local stage (ignored)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("row 106 PackageF: note: not read in the local stage (ignored)"), std::string::npos) << r.out;
  // With backfill off, the backfill block's attributes are not read in the account stage either.
  ToolRun a = run(runConfigCheck,
                  {write("acc.xml", global().set("BackFillEnabled", "false").xml()), "--stage", "account", "--plain"});
  EXPECT_EQ(a.code, 0);
  EXPECT_NE(a.out.find("row 106 PackageF: note: not read in the account stage with backfill off (ignored)"),
            std::string::npos)
      << a.out;
}

// Covers the three ways a document can meet the decryption step: with the built-in pass phrase,
// with a wrong one from a file, and as plain text given without --plain.
TEST_F(ConfigToolTest, EncryptedDocumentsAreDecryptedFirst) {
  const std::string path =
      write("local.txt",
            startup_test::encryptRejectedBy(local().xml(), AGameUtils::Cipher_Passwords(), "another pass phrase"));
  ToolRun ok = run(runConfigCheck, {path, "--stage", "local"});
  EXPECT_EQ(ok.code, 0) << ok.out << ok.err;

  const std::string key = write("key.txt", "another pass phrase\n");
  ToolRun wrong = run(runConfigCheck, {path, "--stage", "local", "--passphrase-file", key});
  EXPECT_EQ(wrong.code, 1);
  EXPECT_EQ(wrong.err,
            "quillon-config: " + path + ": wrong pass phrase or damaged text (give --plain for a plain document)\n");
  // The failure is reported on stderr alone; no partial report reaches stdout.
  EXPECT_TRUE(wrong.out.empty());

  // Without --plain the tool takes the file for encrypted text, and XML already fails at the
  // Base64 step.
  ToolRun plain = run(runConfigCheck, {fixturePath("local_full.xml"), "--stage", "local"});
  EXPECT_EQ(plain.code, 1);
  EXPECT_NE(plain.err.find("not Base64"), std::string::npos) << plain.err;
}

// Separates the exit codes: 1 for a document that cannot be read or parsed, 2 for a mistake on the
// command line. A document without an IDs element is remarked on but still gives 0.
TEST_F(ConfigToolTest, UnreadableDocumentsAndBadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* text;  // expected in stdout or stderr
  } cases[] = {
      {{write("bad.xml", "<Config><IDs></Config>"), "--stage", "local", "--plain"},
       1,
       "not a well-formed XML document"},
      {{(dir_ / "missing.xml").string(), "--stage", "local", "--plain"}, 1, "cannot read"},
      {{fixturePath("local_full.xml"), "--plain"}, 2, "--stage is required"},
      {{fixturePath("local_full.xml"), "--stage", "remote"}, 2, "unknown stage 'remote'"},
      {{fixturePath("local_full.xml"), "--stage", "local", "--passphrase", "x"}, 2, "never given on the command line"},
      {{fixturePath("local_full.xml"), "--stage", "local", "--colour"}, 2, "unknown option '--colour'"},
      {{write("empty.xml", "<Config/>"), "--stage", "local", "--plain"}, 0, "no \"IDs\" element under <Config>"},
  };
  for (const Case& c : cases) {
    // The first and last argument are enough to recognise a case in a failure message.
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    ToolRun r = run(runConfigCheck, c.args);
    EXPECT_EQ(r.code, c.code);
    // The streams are joined because some of the messages belong to the report and others are
    // errors, and the table does not say which.
    EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << r.out << r.err;
  }
}

// No stage is given: the dump starts with local and follows the stage that each parse leaves
// behind. The states build on each other, as the documents are parsed one after another into the
// same statics.
TEST_F(ConfigToolTest, DumpShowsTheStateAfterEachDocument) {
  ToolRun r = run(runConfigDump, {fixturePath("local_full.xml"), fixturePath("account_backfill.xml"),
                                  write("global.xml", global().erase("BannerAdOrder").xml()), "--plain"});
  // Stops here on failure, since the output is parsed as JSON next and a run that failed may not
  // have printed what the lines below index.
  ASSERT_EQ(r.code, 0) << r.err;
  const nlohmann::json states = nlohmann::json::parse(r.out);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0]["stage"], "local");
  EXPECT_EQ(states[0]["stageAfter"], "account");
  EXPECT_EQ(states[0]["error"], nullptr);
  EXPECT_EQ(states[0]["AdIDs"]["AdmobBannerID"], "ca-app-pub-0000000000000000/local1001");
  EXPECT_EQ(states[0]["AdIDs"]["AdmobVideoID"], "ca-app-pub-0000000000000000/local4001");
  EXPECT_EQ(states[0]["AdIDs"]["NativeGameName"], nullptr);
  // Two strings in braces make a JSON array; nlohmann would build an object only if each element
  // were itself a pair starting with a string.
  EXPECT_EQ(states[0]["orders"]["3 banner"], (nlohmann::json{"fb", "admob"}));
  EXPECT_EQ(states[0]["AGameUtils"]["MORE_APPS_DN"], "Quillon Test Studio");

  EXPECT_EQ(states[1]["stage"], "account");
  EXPECT_EQ(states[1]["stageAfter"], "global");
  EXPECT_EQ(states[1]["isadIDS_loadcounter"], 0);
  // The count and the list below agree: two entries, numbered 0 and 1.
  EXPECT_EQ(states[1]["AdIDs"]["NativePopupCount"], 2);
  EXPECT_EQ(states[1]["QuillonAds"]["NativeGameLinkPopupList"],
            (nlohmann::json{"com.quillon.account0", "com.quillon.account1"}));

  EXPECT_EQ(states[2]["stage"], "global");
  EXPECT_EQ(states[2]["isadIDS_loadcounter"], 2);
  EXPECT_EQ(states[2]["AdIDs"]["AdmobBannerID"], "ca-app-pub-0000000000000000/global1001");
  // BannerAdOrder was erased from this document, and the placement no longer has the two names
  // from the local one.
  EXPECT_EQ(states[2]["orders"]["3 banner"], (nlohmann::json{"admob", "fb", "applovin", "unity"}));
  EXPECT_EQ(states[2]["QuillonAds"]["arlistgif"].size(), 10u);
  EXPECT_EQ(states[2]["QuillonAds"]["AdmobBigBannerSplash"], true);
  EXPECT_EQ(states[2]["QuillonAds"]["exitClass"], nullptr);
}

// A stopped parse gives exit code 1, but the JSON is still printed and holds both the error and
// the half-applied state.
TEST_F(ConfigToolTest, DumpReportsWhereAParseStopped) {
  ToolRun r = run(runConfigDump, {write("g.xml", global().erase("AdmobInter").xml()), "--stage", "global", "--plain"});
  EXPECT_EQ(r.code, 1);
  const nlohmann::json states = nlohmann::json::parse(r.out);
  EXPECT_EQ(states[0]["error"]["row"], 8);
  EXPECT_EQ(states[0]["error"]["attribute"], "AdmobInter");
  EXPECT_EQ(states[0]["AdIDs"]["AdmobBannerID"], "ca-app-pub-0000000000000000/global1001");  // row 3 came first
  // The stop at row 8 comes before this field is written, and no earlier document had set it, so
  // it is null.
  EXPECT_EQ(states[0]["AdIDs"]["AdmobInterID"], nullptr);
}

}  // namespace
