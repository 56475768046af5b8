// The whole app: options from the command line, the run's folders, settings, preferences, log
// sinks, the scene list and the frame loop, headless or in a window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ql {
class Engine;
class Frontend;
}  // namespace ql

namespace quillon {

// A command line that cannot be used; main prints it with the usage and exits 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AppOptions {
  bool headless = false;
  int frames = -1;                // headless: stop after this many frames
  double seconds = -1;            // stop after this much run time
  std::string script;             // scripted input file
  bool autoplay = false;          // the built-in bot plays
  bool log = false;               // engine log to stderr
  std::string dataDir;            // default $XDG_DATA_HOME/quillon
  std::string streamingAssets;    // default: the build's encrypted assets
  std::vector<std::string> sets;  // --set key=value
  std::optional<std::uint64_t> seed;
  std::string screenshot;  // PNG path
  double screenshotAt = 0;
  bool fps = false;
  bool stats = false;     // --stats: the frame-time figures at the end of the run
  bool adsStart = false;  // open the ad diagnostics screen
  int firstScene = 0;
  int width = 1280, height = 720;
  bool fullscreen = false;     // --fullscreen (also the setting window.fullscreen)
  std::string viewer;          // --viewer MODEL: the character viewer instead of the game
  std::string viewerClip;      // --clip NAME
  bool viewerRagdoll = false;  // --ragdoll
  bool help = false;
  // --help, --version or --help-man: the text to print (nothing else runs then).
  std::string infoText;
};

// Parses argv (without argv[0]); throws UsageError.
AppOptions parseArgs(const std::vector<std::string>& args);
// The help text, made from the same option table as the parser and the man page.
const char* usageText();

// Where a run keeps its files. Without --data-dir, the XDG base folders: settings
// (quillon.toml, gamecontrollerdb.txt) in $XDG_CONFIG_HOME/quillon, saves and analytics in
// $XDG_DATA_HOME/quillon, downloaded promotion pictures and GIF frames in
// $XDG_CACHE_HOME/quillon, the log in $XDG_STATE_HOME/quillon (each variable, when unset or not
// an absolute path, defaulting to ~/.config, ~/.local/share, ~/.cache, ~/.local/state). With
// --data-dir DIR, all four are DIR.
struct RunFolders {
  std::string config, data, cache, state;
};
RunFolders runFolders(const std::string& dataDir);
// Once: what an older version kept in the single data folder (settings, pad mappings, log,
// promotion cache) moves to the config, state and cache folders; a file already there is left
// alone. Returns the names moved.
std::vector<std::string> moveSingleFolderOver(const RunFolders& folders);

// The default folders.
std::string defaultDataDir();
std::string defaultConfigDir();  // where quillon.toml is read
std::string defaultStreamingAssets();
// The folder of the shipped content: PREFIX/share/quillon for an installed program, else the
// build's asset folder.
std::string contentRoot();

class App {
 public:
  explicit App(AppOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Sets up folders, settings (throws ql::SettingsError on a broken file), preferences, log
  // sinks, systems, the mission table (ql::DataError on a broken file) and the scene list,
  // then loads the first scene.
  void start();
  // Runs until the options' limit, a quit request, the window closing or SIGINT/SIGTERM (the
  // frame in progress finishes); returns the exit code: 1 when the input script failed (its
  // reason on stderr), 128 + the signal's number after a stop signal (130, 143).
  int run();
  // A start that failed (start() threw): the reason goes to the log file (the state folder's
  // quillon.log, opened here when start() stopped before its log sinks) and, in a window
  // session with a display, into an error box, so a launch from the desktop's menu is not
  // silent. QUILLON_NO_ERROR_BOX=1 leaves the box out (test runs).
  void reportStartError(const std::string& message);
  // The stop signal the last run() received, or 0.
  static int stopSignalReceived();
  // One frame of a headless run: while transfers are in flight (web requests) it first waits up
  // to one frame of real time for one to finish, so game time never runs ahead of a real
  // server's answer; otherwise frames run as fast as the CPU allows.
  void step();

  ql::Engine& engine();
  ql::Frontend& frontend();
  // --stats: "frame time: median M ms, 99th percentile P ms, worst W ms over N frames" of the
  // frames run so far (wall time from the end of one frame to the end of the next: in a window
  // the presented frames), or empty without --stats or before two frames.
  std::string frameTimeSummary() const;
  const AppOptions& options() const { return options_; }

 private:
  int runLoop();
  struct Impl;
  AppOptions options_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillon
