// The programs as a Linux user meets them: version lines and man pages, the XDG base folders
// (and the one-time move of an older single folder), stop signals, misspelt settings and the
// reason of a failed start in the log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_config.h"
#include "content/app.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using ql::test::programPath;

namespace {

// A file that does not exist reads as empty text instead of failing, which lets the signal test
// poll for a log the game has not created yet.
std::string readText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The environment of a user whose home is `home`, with nothing else set.
std::vector<std::string> homeEnv(const fs::path& home, std::vector<std::string> more = {}) {
  // The child gets only these variables, so the XDG folders of whoever runs the tests cannot leak
  // in and the game falls back to its defaults under this home. The dummy driver makes SDL play no
  // sound.
  std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin", "SDL_AUDIODRIVER=dummy",
                                  "QUILLON_NO_ERROR_BOX=1"};
  // Sanitizer options are the one thing passed on, as a sanitizer build would otherwise run the
  // child with its defaults.
  if (const char* asan = std::getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

TEST(VersionLines, EveryProgramNamesItselfAndTheVersionFirst) {
  ql::test::TempDir scratch("version");
  for (const char* program : {"quillon", "quillon-config", "quillon-server", "quillon-adsim"}) {
    SCOPED_TRACE(program);
    const ql::test::ProgramRun r =
        ql::test::runProgram(programPath(program), {"--version"}, homeEnv(scratch), scratch.string());
    EXPECT_EQ(r.exit, 0) << r.err;
    // Only the first line counts. If the output has no line break, find gives npos and substr
    // takes all of it.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string(program) + " " + QUILLON_VERSION);
  }
}

// Help and man page come from one table: every option the help lists is in the man page.
TEST(VersionLines, ManPagesListEveryOptionOfTheHelp) {
  ql::test::TempDir scratch("man");
  for (const auto& [program, page] :
       {std::pair{"quillon", "quillon.6"}, std::pair{"quillon-adsim", "quillon-adsim.1"},
        std::pair{"quillon-server", "quillon-server.1"}, std::pair{"quillon-config", "quillon-config.1"}}) {
    SCOPED_TRACE(program);
    const std::string man = readText(fs::path(QUILLON_BINARY_DIR) / "man" / page);
    // A page must open with its title macro; a missing file reads as empty and stops here too.
    ASSERT_EQ(man.rfind(".TH ", 0), 0u) << man.substr(0, 200);
    // Man pages write a literal minus as a backslash and a dash, so names must be escaped the same
    // way before searching: "--set" is looked up as "\-\-set".
    auto roff = [](const std::string& text) {
      std::string escaped;
      for (char c : text) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      return escaped;
    };
    EXPECT_NE(man.find(roff(std::string(program) + " " + QUILLON_VERSION)), std::string::npos);
    const ql::test::ProgramRun help =
        ql::test::runProgram(programPath(program), {"--help"}, homeEnv(scratch), scratch.string());
    EXPECT_EQ(help.exit, 0);
    std::istringstream lines(help.out);
    int options = 0;
    for (std::string line; std::getline(lines, line);) {
      // Takes only lines that begin with two spaces and "--"; headings and continuation lines are
      // passed over.
      if (line.rfind("  --", 0) != 0) continue;
      // Cuts the option out up to the next space or comma. For "  --frames N" the space is at 10,
      // so 8 characters from position 2 give "--frames". With no separator the rest of the line is
      // taken.
      const std::string option = line.substr(2, line.find_first_of(" ,", 2) - 2);
      EXPECT_NE(man.find("\\fB" + roff(option)), std::string::npos) << option;
      ++options;
    }
    // Guards the loop above: if the layout of the help changed and no line matched, nothing would
    // have been compared and the test would pass for no reason.
    EXPECT_GE(options, 1) << help.out;
  }
}

// ---- folders

TEST(RunFolders, XdgVariablesTheirDefaultsAndTheOneFolderOfDataDir) {
  struct Case {
    const char* config;    // nullptr: unset
    const char* relative;  // a relative XDG_DATA_HOME, which the rules ignore
    quillon::RunFolders expected;
  };
  const char* names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
  std::vector<std::pair<std::string, std::string>> saved;
  // The byte 1 marks a variable that was not set, so the restore at the end can tell it from one
  // that was set to an empty value.
  for (const char* n : names) saved.emplace_back(n, std::getenv(n) ? std::getenv(n) : "\x01");
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  // runFolders is called in the test process itself, so its real environment has to change. The
  // checks below are EXPECTs, which do not leave the function, so the restore is reached even when
  // one fails.
  setenv("HOME", "/home/p", 1);
  for (const char* n : names) unsetenv(n);

  quillon::RunFolders f = quillon::runFolders("");
  EXPECT_EQ(f.config, "/home/p/.config/quillon");
  EXPECT_EQ(f.data, "/home/p/.local/share/quillon");
  EXPECT_EQ(f.cache, "/home/p/.cache/quillon");
  EXPECT_EQ(f.state, "/home/p/.local/state/quillon");

  setenv("XDG_CONFIG_HOME", "/x/conf", 1);
  setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  setenv("XDG_CACHE_HOME", "/x/cache", 1);
  setenv("XDG_STATE_HOME", "/x/state", 1);
  // Each folder is settled by itself: the relative data path falls back to the default under HOME
  // while the other three follow their variables.
  f = quillon::runFolders("");
  EXPECT_EQ(f.config, "/x/conf/quillon");
  EXPECT_EQ(f.data, "/home/p/.local/share/quillon");
  EXPECT_EQ(f.cache, "/x/cache/quillon");
  EXPECT_EQ(f.state, "/x/state/quillon");

  // A given folder beats the XDG variables still set from above, and no "quillon" is added to it.
  f = quillon::runFolders("/some/dir");
  for (const std::string* d : {&f.config, &f.data, &f.cache, &f.state}) EXPECT_EQ(*d, "/some/dir");

  // Puts the environment back for the tests that follow in the same process.
  for (const auto& [n, v] : saved)
    if (v == "\x01") unsetenv(n.c_str());
    else setenv(n.c_str(), v.c_str(), 1);
  setenv("HOME", savedHome.c_str(), 1);
}

// Runs the real program as a child whose home is a temporary folder, then looks at which files
// appeared where. Each test gets its own fixture object and so its own home, which lets a test lay
// out files before the first start.
class FolderRun : public ::testing::Test {
 protected:
  ql::test::ProgramRun runGame(std::vector<std::string> args) {
    // The common options go in front, so a test's own arguments come after them. The stored
    // consent preset keeps the run from waiting at the consent screen, and the offline setting
    // tells it there is no network.
    args.insert(args.begin(), {"--headless", "--set", ql::test::kConsentPreset, "--set", "reachability=offline"});
    return ql::test::runProgram(programPath("quillon"), args, homeEnv(home_), (home_ / "scratch").string());
  }
  void SetUp() override { fs::create_directories(home_ / "scratch"); }
  // The default data folder, which is also where the older single folder lay; the move test fills
  // it to play that part.
  fs::path dataDir() const { return home_ / ".local/share/quillon"; }
  ql::test::TempDir home_{"xdg"};
};

TEST_F(FolderRun, AFreshHomeGetsEachKindOfFileInItsBaseFolder) {
  fs::create_directories(home_ / ".config/quillon");
  std::ofstream(home_ / ".config/quillon/quillon.toml") << "audio.music = 0.5\n";
  const ql::test::ProgramRun r = runGame({"--seconds", "2"});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(fs::exists(dataDir() / "prefs.sqlite"));
  EXPECT_TRUE(fs::exists(home_ / ".local/state/quillon/quillon.log"));
  // Log and settings must not turn up in the data folder as well: each kind of file has one place.
  EXPECT_FALSE(fs::exists(dataDir() / "quillon.log"));
  EXPECT_FALSE(fs::exists(dataDir() / "quillon.toml"));
  EXPECT_TRUE(fs::is_directory(home_ / ".cache/quillon"));
}

TEST_F(FolderRun, AnOlderSingleFolderIsMovedOverOnceAndNothingIsReplaced) {
  fs::create_directories(dataDir());
  std::ofstream(dataDir() / "quillon.toml") << "audio.music = 0.25\n";
  std::ofstream(dataDir() / "quillon.log") << "[   1.000] info: an older run\n";
  std::ofstream(dataDir() / "com.maker.game.png") << "png";
  std::ofstream(dataDir() / "com.maker.game_gif_.txt") << "frames";
  std::ofstream(dataDir() / "gamecontrollerdb.txt") << "# pads\n";
  // A file the game does not know must be left alone, neither moved nor deleted.
  std::ofstream(dataDir() / "notes.txt") << "the player's own file";
  // A settings file already in the config folder wins: the older one stays where it was.
  fs::create_directories(home_ / ".config/quillon");
  std::ofstream(home_ / ".config/quillon/gamecontrollerdb.txt") << "# newer pads\n";

  const ql::test::ProgramRun r = runGame({"--seconds", "1"});
  ASSERT_EQ(r.exit, 0) << r.err;
  // The content is compared and not just the presence, as a newly written file of that name would
  // pass the weaker check.
  EXPECT_EQ(readText(home_ / ".config/quillon/quillon.toml"), "audio.music = 0.25\n");
  EXPECT_EQ(readText(home_ / ".config/quillon/gamecontrollerdb.txt"), "# newer pads\n");
  EXPECT_TRUE(fs::exists(dataDir() / "gamecontrollerdb.txt"));
  EXPECT_EQ(readText(home_ / ".cache/quillon/com.maker.game.png"), "png");
  EXPECT_TRUE(fs::exists(home_ / ".cache/quillon/com.maker.game_gif_.txt"));
  EXPECT_TRUE(fs::exists(dataDir() / "notes.txt"));
  EXPECT_TRUE(fs::exists(dataDir() / "prefs.sqlite"));
  for (const char* gone : {"quillon.toml", "quillon.log", "com.maker.game.png"})
    EXPECT_FALSE(fs::exists(dataDir() / gone)) << gone;
  // The older log moves first and the new run adds to it, so one file must hold both the old line
  // and the report of the move.
  const std::string log = readText(home_ / ".local/state/quillon/quillon.log");
  EXPECT_NE(log.find("an older run"), std::string::npos);
  EXPECT_NE(log.find("folders: moved quillon.toml"), std::string::npos) << log;

  // The second start finds nothing left to move.
  ASSERT_EQ(runGame({"--seconds", "1"}).exit, 0);
  // Searching from the length of the first log skips the first run's own "moved" lines. This works
  // because a later start appends to the log.
  EXPECT_EQ(readText(home_ / ".local/state/quillon/quillon.log").find("folders: moved", log.size()), std::string::npos);
}

TEST_F(FolderRun, DataDirKeepsEverythingInOneFolder) {
  const fs::path dir = home_ / "one";
  fs::create_directories(dir);
  std::ofstream(dir / "quillon.toml") << "audio.music = 0.5\n";
  const ql::test::ProgramRun r = runGame({"--seconds", "1", "--data-dir", dir.string()});
  ASSERT_EQ(r.exit, 0) << r.err;
  for (const char* f : {"quillon.toml", "quillon.log", "prefs.sqlite"}) EXPECT_TRUE(fs::exists(dir / f)) << f;
  // The test makes neither folder itself, so finding one would mean the game still wrote to the
  // base folders.
  EXPECT_FALSE(fs::exists(home_ / ".config/quillon"));
  EXPECT_FALSE(fs::exists(home_ / ".local"));
}

// ---- settings

TEST_F(FolderRun, AMisspeltSettingIsNamedWithTheNearestKey) {
  // On the command line an unknown key ends the start with code 2. The message names the option,
  // the key and the nearest known one, here a single missing letter away.
  const ql::test::ProgramRun bad = runGame({"--frames", "1", "--set", "input.mouse_sensitivty=2"});
  EXPECT_EQ(bad.exit, 2);
  EXPECT_NE(bad.err.find("--set input.mouse_sensitivty: unknown setting 'input.mouse_sensitivty' (did you mean "
                         "'input.mouse_sensitivity'?)"),
            std::string::npos)
      << bad.err;

  fs::create_directories(home_ / ".config/quillon");
  std::ofstream(home_ / ".config/quillon/quillon.toml") << "[window]\nfulscreen = false\n[input.keys]\nJump = \"J\"\n";
  const ql::test::ProgramRun warned = runGame({"--frames", "1"});
  // The same kind of mistake in the settings file is only a warning: the game runs and exits with
  // 0, and the text goes to both stderr and the log.
  EXPECT_EQ(warned.exit, 0) << warned.err;
  EXPECT_NE(warned.err.find("quillon.toml:2: unknown setting 'window.fulscreen' (did you mean 'window.fullscreen'?)"),
            std::string::npos)
      << warned.err;
  EXPECT_EQ(warned.err.find("input.keys.Jump"), std::string::npos) << warned.err;
  EXPECT_NE(readText(home_ / ".local/state/quillon/quillon.log").find("unknown setting 'window.fulscreen'"),
            std::string::npos);
}

TEST_F(FolderRun, AFailedStartWritesItsReasonToTheLog) {
  fs::create_directories(home_ / ".config/quillon");
  // A known key with a value that is refused, unlike the 0.5 and 0.25 used above; in a settings
  // file this does stop the start.
  std::ofstream(home_ / ".config/quillon/quillon.toml") << "audio.music = 7\n";
  const ql::test::ProgramRun r = runGame({"--frames", "1"});
  EXPECT_EQ(r.exit, 2);
  const std::string log = readText(home_ / ".local/state/quillon/quillon.log");
  // The log has to be open before the settings are judged, or the reason would be lost to a player
  // who started the game without a terminal.
  EXPECT_NE(log.find("error: the game cannot start: "), std::string::npos) << log;
  EXPECT_NE(log.find("audio.music"), std::string::npos) << log;
}

// ---- signals

struct Child {
  pid_t pid = -1;
  fs::path out;
};

// Starts the game and returns at once, because the test needs the process id while the game is
// still running. The caller has to wait for the child; a failed fork leaves -1 in pid.
Child startGame(const fs::path& home, const std::vector<std::string>& args) {
  Child c;
  c.out = home / "stdout.txt";
  std::vector<std::string> env = homeEnv(home);
  std::vector<std::string> argv = {programPath("quillon")};
  argv.insert(argv.end(), args.begin(), args.end());
  c.pid = fork();
  if (c.pid == 0) {
    const int fd = ::open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    // execve wants arrays of pointers ending in null. They point into argv and env, which stay
    // alive until the program is replaced.
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    for (auto& s : env) e.push_back(s.data());
    a.push_back(nullptr);
    e.push_back(nullptr);
    execve(a[0], a.data(), e.data());
    // Reached only if execve failed. 127 is the shell's code for a command that could not be run,
    // and _exit keeps the forked copy from running the test program's exit handlers or flushing
    // its buffers.
    _exit(127);
  }
  return c;
}

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, EndsTheRunCleanlyWithItsExitCode) {
  const int signal = GetParam();
  ql::test::TempDir home("signal");
  const fs::path log = home / ".local/state/quillon/quillon.log";
  // A bot run far longer than the test: only the signal ends it.
  Child c = startGame(home, {"--headless", "--autoplay", "--seconds", "100000000", "--set", ql::test::kConsentPreset,
                             "--set", "reachability=offline"});
  ASSERT_GT(c.pid, 0);
  // Wait (real time, for the process, not for game time) until the bot is playing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The file is read anew every 20 milliseconds. The deadline of 120 seconds only ends the wait;
  // the check after it decides whether the bot was seen.
  while (readText(log).find("autoplay: ") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(readText(log).find("autoplay: "), std::string::npos) << readText(c.out);
  ASSERT_EQ(kill(c.pid, signal), 0);
  int status = 0;
  ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
  // The game must catch the signal and exit by itself. Dying from it would skip the closing work,
  // and the exit code below has a meaning only after a normal exit.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  // The shell's convention for a run ended by a signal: 130 for SIGINT (2) and 143 for SIGTERM
  // (15).
  EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
  const std::string out = readText(c.out);
  EXPECT_NE(out.find("autoplay: missions "), std::string::npos) << out;
  EXPECT_NE(readText(log).find(signal == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"), std::string::npos);
  const fs::path data = home / ".local/share/quillon";
  EXPECT_TRUE(fs::exists(data / "prefs.sqlite"));
  // SQLite removes its write-ahead file when the last connection closes properly, so a leftover
  // would show that the preferences were not closed.
  EXPECT_FALSE(fs::exists(data / "prefs.sqlite-wal"));
}

INSTANTIATE_TEST_SUITE_P(IntAndTerm, StopSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "SIGINT" : "SIGTERM"; });

}  // namespace
