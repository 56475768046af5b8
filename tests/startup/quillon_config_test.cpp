// Tests of the maker's tool quillon-config encrypt/decrypt, run as the built program.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "build_config.h"
#include "cipher_fixture.h"
#include "startup/string_cipher.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace quillon;

namespace fs = std::filesystem;

namespace {

using Result = ql::test::ProgramRun;

using ql::test::slurp;

void spit(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Each test gets a new fixture and so an empty folder of its own, which all its files and the
// tool's output share.
class QuillonConfigTest : public ::testing::Test {
 protected:
  // Runs the tool with a clean environment: HOME and XDG_DATA_HOME in the temporary folder, so
  // the user's own settings never take part, plus the given extra variables.
  Result run(const std::vector<std::string>& args, const std::string& input = "",
             const std::map<std::string, std::string>& env = {}) {
    // runProgram hands over exactly this list, so a QUILLON_CIPHER_PASSPHRASE set in the
    // developer's shell cannot change which pass phrase the tool picks.
    std::vector<std::string> envText = {"HOME=" + dir_ + "/home", "XDG_DATA_HOME=" + dir_ + "/xdg",
                                        "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=1"};
    // Extra variables are appended, not merged: a name already listed above would then stand in
    // the environment twice.
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    return ql::test::runProgram(tool_, args, envText, dir_, input);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Members are built in this order and dir_ copies the path from tmp_, so tmp_ must stay first.
  // It is also destroyed last, which removes the folder.
  ql::test::TempDir tmp_{"config"};
  std::string dir_ = tmp_.string();
  std::string tool_ = ql::test::programPath("quillon-config");
};

// The umlaut, the sharp s and the check mark take several bytes each in UTF-8, so a conversion or
// cut anywhere on the way shows up as a difference.
const std::string kDocument = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root><IDs AD=\"Größe ✓\"/></Root>\n";

TEST_F(QuillonConfigTest, EncryptThenDecryptThroughFilesAndStandardStreams) {
  // Without this check a missing build would appear only as exit code 127 from the child.
  ASSERT_TRUE(fs::exists(tool_)) << tool_;
  spit(path("plain.xml"), kDocument);

  const Result enc = run({"encrypt", path("plain.xml"), "-o", path("doc.enc")});
  ASSERT_EQ(enc.exit, 0) << enc.err;
  EXPECT_TRUE(enc.out.empty());
  const std::string encrypted = slurp(path("doc.enc"));
  // Reading the file through StringCipher with the build's default pass phrase shows two things:
  // the format matches the class, and the tool uses that default when no source names another.
  EXPECT_EQ(StringCipher::Decrypt(encrypted, QUILLON_CIPHER_PASSPHRASE_DEFAULT), kDocument)
      << "the game reads what the tool writes";

  // A dash makes the tool read standard input, and without -o the result goes to standard output.
  // The exact comparison also rules out an added newline.
  const Result dec = run({"decrypt", "-"}, encrypted);
  ASSERT_EQ(dec.exit, 0) << dec.err;
  EXPECT_EQ(dec.out, kDocument);

  const Result viaStdin = run({"encrypt", "-"}, kDocument);
  ASSERT_EQ(viaStdin.exit, 0) << viaStdin.err;
  EXPECT_EQ(StringCipher::Decrypt(viaStdin.out, QUILLON_CIPHER_PASSPHRASE_DEFAULT), kDocument);
  // Document and pass phrase are the same as in the first run, so the texts can differ only
  // through the random part.
  EXPECT_NE(viaStdin.out, encrypted) << "fresh salt and IV";
}

TEST_F(QuillonConfigTest, PassPhraseFromFileEnvironmentOrSetting) {
  spit(path("plain.xml"), kDocument);
  spit(path("key.txt"), "MakerPhrase12345\n");
  fs::create_directories(path("data"));
  spit(path("data/quillon.toml"), "cipher_passphrase = \"SettingPhrase123\"\n");

  struct Case {
    const char* what;
    std::vector<std::string> extra;
    std::map<std::string, std::string> env;
    std::string phrase;
  };
  const std::vector<Case> cases = {
      {"pass phrase file (trailing newline dropped)", {"--passphrase-file", path("key.txt")}, {}, "MakerPhrase12345"},
      {"environment", {}, {{"QUILLON_CIPHER_PASSPHRASE", "EnvPhrase1234567"}}, "EnvPhrase1234567"},
      {"setting in the data folder beats the environment",
       {"--data-dir", path("data")},
       {{"QUILLON_CIPHER_PASSPHRASE", "EnvPhrase1234567"}},
       "SettingPhrase123"},
      {"file beats the setting",
       {"--data-dir", path("data"), "--passphrase-file", path("key.txt")},
       {},
       "MakerPhrase12345"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"encrypt", path("plain.xml")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Result r = run(args, "", c.env);
    ASSERT_EQ(r.exit, 0) << c.what << ": " << r.err;
    EXPECT_EQ(StringCipher::Decrypt(r.out, c.phrase), kDocument) << c.what;
    EXPECT_EQ(r.err.find(c.phrase), std::string::npos) << c.what;

    std::vector<std::string> back = {"decrypt", "-"};
    back.insert(back.end(), c.extra.begin(), c.extra.end());
    const Result d = run(back, r.out, c.env);
    EXPECT_EQ(d.exit, 0) << c.what << ": " << d.err;
    EXPECT_EQ(d.out, kDocument) << c.what;
  }
}

TEST_F(QuillonConfigTest, EachBadInputGetsOneLineExitOneAndNoOutput) {
  const std::string good =
      startup_test::encryptRejectedBy(kDocument, "SomeOtherPhrase1", QUILLON_CIPHER_PASSPHRASE_DEFAULT);
  ql::Bytes raw;
  ASSERT_TRUE(ql::base64Decode(good, raw));
  auto cut = [&](std::size_t n) { return ql::base64Encode(std::span(raw).first(n)); };
  struct Case {
    const char* what;
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {"a plain document", kDocument, "not Base64"},
      {"Base64 of a few bytes", ql::base64Encode(ql::byteView("tiny")), "too short"},
      {"salt and IV only", cut(64), "too short"},
      {"a cut-off cipher text", cut(64 + 40), "damaged text (not a whole number of cipher blocks)"},
      {"another pass phrase", good, "wrong pass phrase or damaged text"},
  };
  spit(path("existing.xml"), "keep me");
  for (const auto& c : cases) {
    spit(path("in.enc"), c.input);
    const Result r = run({"decrypt", path("in.enc"), "-o", path("existing.xml")});
    EXPECT_EQ(r.exit, 1) << c.what;
    EXPECT_EQ(r.err, "quillon-config: " + path("in.enc") + ": " + c.message + "\n") << c.what;
    EXPECT_EQ(slurp(path("existing.xml")), "keep me") << c.what << ": the old output must survive";

    const Result piped = run({"decrypt", "-"}, c.input);
    EXPECT_EQ(piped.exit, 1) << c.what;
    EXPECT_TRUE(piped.out.empty()) << c.what;
    EXPECT_EQ(piped.err, "quillon-config: standard input: " + c.message + "\n") << c.what;
  }
  // Only the output file itself is in the folder: no temporary left behind.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().rfind(".tmp-", 0) == 0) ++files;
  EXPECT_EQ(files, 0);
}

TEST_F(QuillonConfigTest, CommandLineMistakesExitTwoWithUsage) {
  spit(path("plain.xml"), kDocument);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"no command", {}, "usage:"},
      {"unknown command", {"scramble", "x"}, "unknown command 'scramble'"},
      {"no input", {"encrypt"}, "no input given"},
      {"pass phrase as an argument",
       {"encrypt", path("plain.xml"), "--passphrase", "secret"},
       "never given on the command line"},
      {"pass phrase with =", {"decrypt", path("plain.xml"), "--passphrase=secret"}, "never given on the command line"},
      {"unknown option", {"decrypt", path("plain.xml"), "--fast"}, "unknown option '--fast'"},
      {"two inputs", {"decrypt", "a", "b"}, "more than one input"},
      {"-o without a value", {"encrypt", path("plain.xml"), "-o"}, "-o needs a value"},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.exit, 2) << c.what;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << c.what;
    EXPECT_TRUE(r.out.empty()) << c.what;
  }
  const Result help = run({"--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("encrypt"), std::string::npos);
  EXPECT_NE(help.out.find("decrypt"), std::string::npos);
}

TEST_F(QuillonConfigTest, MissingFilesAreInputErrors) {
  const Result missing = run({"decrypt", path("nope.enc")});
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.err.find("cannot read " + path("nope.enc")), std::string::npos) << missing.err;

  spit(path("plain.xml"), kDocument);
  // Once the newline is dropped nothing is left. That must be an error, not a silent fall back to
  // another pass phrase.
  spit(path("empty.key"), "\n");
  const Result emptyKey = run({"encrypt", path("plain.xml"), "--passphrase-file", path("empty.key")});
  EXPECT_EQ(emptyKey.exit, 1);
  EXPECT_NE(emptyKey.err.find("is empty"), std::string::npos) << emptyKey.err;

  // The tool does not create missing folders for its output.
  const Result badDir = run({"encrypt", path("plain.xml"), "-o", path("no/such/dir/out.enc")});
  EXPECT_EQ(badDir.exit, 1);
  EXPECT_NE(badDir.err.find("cannot write"), std::string::npos) << badDir.err;
}

// Only a regular file of at most a served document's size is read: /dev/zero or a FIFO named as
// the input (or the pass phrase file) must end in one clear line, not a hang or an exhausted memory.
TEST_F(QuillonConfigTest, InputsThatAreNotSmallRegularFilesAreRefused) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", path("zero.enc"));
  spit(path("big.enc"), std::string((4u << 20) + 1, 'A'));
  fs::create_directory(path("folder"));
  spit(path("plain.xml"), kDocument);
  struct Case {
    std::vector<std::string> args;
    std::string named;
    const char* problem;
  };
  const Case cases[] = {
      {{"decrypt", path("zero.enc")}, path("zero.enc"), "not a regular file"},
      {{"decrypt", path("fifo")}, path("fifo"), "not a regular file"},
      {{"decrypt", path("big.enc")}, path("big.enc"), "larger than 4 MiB"},
      {{"decrypt", path("folder")}, path("folder"), "it is a folder"},
      {{"encrypt", path("zero.enc")}, path("zero.enc"), "not a regular file"},
      {{"encrypt", path("plain.xml"), "--passphrase-file", "/dev/zero"}, "/dev/zero", "not a regular file"},
  };
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.exit, 1) << c.named;
    EXPECT_EQ(r.err, "quillon-config: cannot read " + c.named + ": " + c.problem + "\n");
    EXPECT_TRUE(r.out.empty()) << c.named;
  }
  const Result piped = run({"decrypt", "-"}, std::string((4u << 20) + 1, 'A'));
  EXPECT_EQ(piped.exit, 1);
  EXPECT_EQ(piped.err, "quillon-config: cannot read standard input: larger than 4 MiB\n");
}

TEST_F(QuillonConfigTest, BrokenSettingsFileIsReported) {
  spit(path("plain.xml"), kDocument);
  fs::create_directories(path("data"));
  // A key without a value is not valid TOML. The run must stop here, since going on with the
  // default would encrypt with a pass phrase the maker did not choose.
  spit(path("data/quillon.toml"), "cipher_passphrase = \n");
  const Result r = run({"encrypt", path("plain.xml"), "--data-dir", path("data")});
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("settings:"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
}

}  // namespace
