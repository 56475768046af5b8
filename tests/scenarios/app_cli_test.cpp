// The quillon program from the outside: headless runs, the log format, bad settings and flags.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "build_config.h"
#include "content/app.h"
#include "platform/web.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// What a finished run leaves for the assertions. The tests print output as the failure message of
// most checks, so a broken run explains itself.
struct RunResult {
  // Starts at -1, which is none of the codes 0, 1 and 2 the tests expect, so a result that was
  // never filled in can't pass for a real one.
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Builds one shell command line: the program from the build folder, the consent preset, then args.
// The text goes in unquoted, so the shell splits it at spaces and a path in args must contain
// none. The closing 2>&1 folds the error stream into the captured text, which lets a test search
// log lines and error messages alike.
RunResult runQuillon(const std::string& args) {
  const ql::test::ProgramRun r = ql::test::runCommand(std::string(QUILLON_BINARY_DIR) + "/src/app/quillon " +
                                                      ql::test::kConsentPresetArg + " " + args + " 2>&1");
  return {r.exit, r.out};
}

// GoogleTest constructs a new fixture for each test, so dir_ is made anew each time. The files a
// test plants before a run, such as quillon.toml or prefs.sqlite, are found by the program because
// dataArg() points it at that same folder.
class AppCli : public ::testing::Test {
 protected:
  std::string dataArg() const { return "--data-dir " + dir_.string() + " --set reachability=offline"; }
  ql::test::TempDir dir_{"cli"};
};

TEST_F(AppCli, HeadlessFramesRunExitsZeroAndLogsOnVirtualTime) {
  const RunResult r = runQuillon("--headless --frames 120 --log " + dataArg());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Scene 0 hands over to scene 1 in its first frame; both loads are on the engine channel.
  EXPECT_NE(r.output.find("engine: scene 0 loaded"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("engine: scene 1 loaded"), std::string::npos) << r.output;
  // Shape of a log line: a bracketed time, padded with spaces on the left and with three decimals,
  // then the level or channel and a colon, as in "[   0.017] engine: ".
  const std::regex line(R"(\[ *[0-9]+\.[0-9]{3}\] (info|warning|error|engine): )");
  EXPECT_TRUE(std::regex_search(r.output, line)) << r.output;
  // 120 frames of 1/60 s: no line can be stamped past two seconds.
  const std::regex late(R"(\[ *([3-9]|[1-9][0-9]+)\.[0-9]{3}\])");
  // The pattern catches whole seconds of 3 to 9 and numbers of two or more digits that don't start
  // with 0. 120 frames end at 120/60 = 2.000 s, which it lets through, while a clock following a
  // slow machine could run past it.
  EXPECT_FALSE(std::regex_search(r.output, late)) << r.output;
  EXPECT_TRUE(fs::exists(dir_ / "quillon.log"));
}

TEST_F(AppCli, StatsPrintTheFrameTimesOfTheRunToTheOutputAndTheLog) {
  const RunResult r = runQuillon("--headless --frames 90 --stats " + dataArg());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::regex figures(
      R"(frame time: median ([0-9]+\.[0-9]{2}) ms, 99th percentile ([0-9]+\.[0-9]{2}) ms, worst ([0-9]+\.[0-9]{2}) ms over ([0-9]+) frames)");
  // The match holds iterators into r.output, so that string has to stay alive and unchanged while
  // m is read.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m, figures)) << r.output;
  const double median = std::stod(m[1]), p99 = std::stod(m[2]), worst = std::stod(m[3]);
  // Real frame times differ from machine to machine, so only their order is checked.
  EXPECT_LE(median, p99);
  EXPECT_LE(p99, worst);
  EXPECT_EQ(m[4], "89") << "the times between the ends of 90 frames";
  std::ifstream log(dir_ / "quillon.log");
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("frame time: median"), std::string::npos);
  // Without the flag: no figures.
  EXPECT_EQ(runQuillon("--headless --frames 10 " + dataArg()).output.find("frame time:"), std::string::npos);
}

TEST_F(AppCli, BrokenSettingsFileStopsWithFileLineAndExitTwo) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the program starts. Its first line is valid and its second is not, hence the ":2" looked for
  // below.
  std::ofstream(dir_ / "quillon.toml") << "reachability = \"offline\"\nthis is not toml\n";
  const RunResult r = runQuillon("--headless --frames 1 --data-dir " + dir_.string());
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("quillon.toml"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(":2"), std::string::npos) << r.output;
}

TEST_F(AppCli, BadFlagsGiveUsageAndExitTwo) {
  // In order: a missing value, a negative count, a setting without "=", and an unknown flag. With
  // the suffix added, the first becomes "--frames --headless", so another flag stands where the
  // number belongs.
  for (const char* args : {"--frames", "--frames -3", "--set novalue", "--bogus"}) {
    const RunResult r = runQuillon(std::string(args) + " --headless");
    EXPECT_EQ(r.exitCode, 2) << args << "\n" << r.output;
    EXPECT_NE(r.output.find("usage: quillon"), std::string::npos) << args;
  }
}

// Values that used to be cast past their type, run forever or end without the picture asked for:
// each is a one-line error naming its option.
TEST(AppArgs, OutOfRangeAndMeaninglessValuesNameTheirOption) {
  // Each row pairs arguments with the start of the expected message. Several values sit one step
  // past a limit: 2147483648 is 2^31 and 18446744073709551616 is 2^64, and the values one lower
  // are accepted at the end of the test.
  const std::pair<std::vector<std::string>, const char*> refused[] = {
      {{"--frames", "2147483648"}, "--frames needs a whole number"},
      {{"--frames", "1e20"}, "--frames needs a whole number"},
      {{"--frames", "nan"}, "--frames needs a whole number"},
      {{"--frames", "12.5"}, "--frames needs a whole number"},
      {{"--seed", "nan"}, "--seed needs a whole number"},
      {{"--seed", "18446744073709551616"}, "--seed needs a whole number"},
      {{"--seed", "-1"}, "--seed needs a whole number"},
      {{"--scene", "1e10"}, "--scene needs a whole number from 0 to 5"},
      {{"--scene", "6"}, "--scene needs a whole number from 0 to 5"},
      {{"--seconds", "inf"}, "--seconds needs a number of seconds"},
      {{"--seconds", "nan"}, "--seconds needs a number of seconds"},
      {{"--seconds", "1e300"}, "--seconds needs a number of seconds"},
      {{"--screenshot", "a.png", "--at", "nan"}, "--at needs a number of seconds"},
      {{"--screenshot", "a.png", "--at", "70", "--seconds", "60"}, "--at 70 is later than --seconds 60"},
      {{"--at", "5"}, "--at needs --screenshot"},
      {{"--headless", "--screenshot", "a.png", "--at", "5"}, "--screenshot needs a window"},
      {{"--size", "99999999999x720"}, "--size needs WIDTHxHEIGHT"},
      {{"--size", "640x"}, "--size needs WIDTHxHEIGHT"},
      {{"--set", "cipher_passphrase=hunter2"}, "--set cipher_passphrase: the pass phrase is not taken"},
      {{"--set", " cipher_passphrase =x"}, "--set cipher_passphrase: the pass phrase is not taken"},
      {{"--set", "\r\ncipher_passphrase\r=x"}, "--set cipher_passphrase: the pass phrase is not taken"},
  };
  for (const auto& [args, message] : refused) {
    // Reads two arguments, so each row must have at least that many.
    SCOPED_TRACE(args[0] + " " + args[1]);
    try {
      quillon::parseArgs(args);
      ADD_FAILURE() << "accepted";
    } catch (const quillon::UsageError& e) {
      // rfind with position 0 can match only at the start, so this is a prefix test and the rest
      // of the message may vary.
      EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
      EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
    }
  }
  // The accepted side of the limits. --at 0 with --seconds 0 passes because the two are equal, not
  // later.
  const quillon::AppOptions o =
      quillon::parseArgs({"--frames", "2147483647", "--seed", "18446744073709551615", "--scene", "5", "--seconds", "0",
                          "--screenshot", "a.png", "--at", "0", "--size", "640x360", "--set", "cipher=x"});
  EXPECT_EQ(o.frames, 2147483647);
  // 2^64 - 1 has no exact double, so a seed parsed through floating point would not come back
  // equal.
  EXPECT_EQ(o.seed, 18446744073709551615u);
  EXPECT_EQ(o.firstScene, 5);
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 360);
}

// A picture asked for at the run's very end (--at equal to --seconds) is written: the run used to
// stop on the clock a frame before the window took it, and exit 0 without it.
TEST_F(AppCli, AScreenshotAtTheLastMomentOfATimedRunIsWritten) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY (run under xvfb-run)";
  // "0" and "1" are also passed as --seconds, which puts the picture at the very end. "0.5" runs
  // for 1 second, so its picture falls mid-run. Each case has its own file name, so an earlier
  // picture can't stand in for a missing one.
  for (const char* at : {"0", "1", "0.5"}) {
    const fs::path shot = dir_ / (std::string("shot-") + at + ".png");
    // The GL driver and D-Bus keep allocations to the end of a windowed process; leaks are
    // checked by the headless runs.
    const ql::test::ProgramRun run = ql::test::runCommand(
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy " +
        std::string(QUILLON_BINARY_DIR) + "/src/app/quillon " + ql::test::kConsentPresetArg +
        " --size 320x180 --screenshot " + shot.string() + " --at " + at + " --seconds " +
        (std::string(at) == "0.5" ? "1" : at) + " " + dataArg() + " 2>&1");
    const RunResult r{run.exit, run.out};
    EXPECT_EQ(r.exitCode, 0) << at << "\n" << r.output;
    std::string bytes;
    ql::Image picture;
    ASSERT_TRUE(ql::readFile(shot.string(), bytes)) << at << ": no picture\n" << r.output;
    ASSERT_TRUE(ql::decodeImage(bytes, picture)) << at;
    EXPECT_EQ(picture.width, 320) << at;
  }
}

// --viewer with a model file that would have crashed the loader (a node its own child, a count
// that overflows its size) refuses it with one line and exit code 2.
TEST_F(AppCli, TheViewerRefusesABrokenModelWithOneLine) {
  // Ends in a comma on purpose: each model below adds its accessors and nodes and closes the
  // object.
  const std::string head = R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)";
  // The second count is chosen to wrap: an element is three 4-byte floats, and 6148914691236517206
  // * 12 is 4 * 2^64 + 8, which leaves just 8 in 64 bits.
  const std::pair<std::string, const char*> models[] = {
      {head +
           R"("accessors":[{"componentType":5126,"count":3,"type":"VEC3"}],"nodes":[{"mesh":0},{"children":[1],"mesh":0}]})",
       "node 1 is its own ancestor (a cycle of children)"},
      {head + R"("accessors":[{"componentType":5126,"count":6148914691236517206,"type":"VEC3"}],"nodes":[{"mesh":0}]})",
       "accessor 0 has 6148914691236517206 elements, more than 4194304"},
  };
  for (const auto& [text, problem] : models) {
    const fs::path file = dir_ / "broken.gltf";
    std::ofstream(file) << text;
    const RunResult r = runQuillon("--headless --frames 1 --viewer " + file.string() + " " + dataArg());
    EXPECT_EQ(r.exitCode, 2) << r.output;
    // Compares the whole output, so even one additional log line or warning fails the test.
    EXPECT_EQ(r.output, "quillon: --viewer: " + file.string() + ": " + problem + "\n");
  }
}

TEST_F(AppCli, PassPhraseOnTheCommandLineIsRefusedWithExitTwo) {
  const RunResult r = runQuillon("--headless --frames 1 --set cipher_passphrase=hunter2 " + dataArg());
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("quillon.toml or QUILLON_CIPHER_PASSPHRASE"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir_ / "quillon.log")) << "refused before the run starts";
}

TEST_F(AppCli, ScriptWaitThatRunsOutStopsTheRunWithItsLineAndExitOne) {
  std::ofstream(dir_ / "menu.script") << "# the menu never shows this\n0.5 wait NoSuchButton 2\n3 click Playbtn\n";
  const RunResult r =
      runQuillon("--headless --seconds 30 --script " + (dir_ / "menu.script").string() + " " + dataArg());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("quillon: script: " + (dir_ / "menu.script").string() +
                          ":2: wait NoSuchButton: no active object of that name after 2 s"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("nothing to click"), std::string::npos) << "the steps after the wait do not run";
}

TEST_F(AppCli, CorruptPreferenceStoreDoesNotStopTheGame) {
  // Plain text where SQLite expects its file header, so the store can't be opened as a database.
  std::ofstream(dir_ / "prefs.sqlite") << "this is not a database at all, just some bytes";
  const RunResult r = runQuillon("--headless --frames 10 --log " + dataArg());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("error:"), std::string::npos) << r.output;
  bool movedAside = false;
  // Only the start of the name is compared, which leaves the program free to add a suffix to the
  // file it moved aside.
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().find("prefs.sqlite.corrupt") == 0) movedAside = true;
  EXPECT_TRUE(movedAside);
}

}  // namespace
