// The whole app: command line, folders, settings, preferences, log sinks, systems and loop.
#include "content/app.h"

#include <fmt/format.h>

#include <signal.h>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>

#include "ads/ads_start.h"
#include "ads/gameplay_ads.h"
#include "build_config.h"
#include "content/bot/autoplay.h"
#include "content/command_line.h"
#include "content/gameplay_scene.h"
#include "content/house_ad_scenes.h"
#include "content/mission_input.h"
#include "content/missions.h"
#include "content/options_screen.h"
#include "content/player_settings.h"
#include "content/scenes.h"
#include "content/setting_keys.h"
#include "content/viewer_scene.h"
#include "houseads/consent_store.h"
#include "houseads/house_ad_stock.h"
#include "menus/fps_display.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/gamepad.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "sdk/ad_service.h"
#include "sdk/state.h"

namespace fs = std::filesystem;

namespace quillon {

namespace {
// One frame of a headless run's virtual clock.
constexpr std::chrono::nanoseconds kHeadlessFrame{16'666'667};
constexpr std::chrono::seconds kLocalWorkCap{10};
// Run times past about 31 years are a mistake, not a plan; the limit keeps sums finite.
constexpr double kMaxSeconds = 1e9;
constexpr int kMaxWindowSide = 16384;

// A finite number of seconds from 0 up; nan, inf and the rest name the option.
double parseSeconds(const std::string& flag, const std::string& v) {
  char* end = nullptr;
  const double d = std::strtod(v.c_str(), &end);
  if (v.empty() || *end != '\0' || !std::isfinite(d) || d < 0 || d > kMaxSeconds)
    throw UsageError(fmt::format("{} needs a number of seconds from 0 to {:g}, not '{}'", flag, kMaxSeconds, v));
  return d;
}

// A whole number in [0, max], digits only.
template <class T>
T parseWhole(const std::string& flag, const std::string& v, T max) {
  T n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || v.front() == '-' || ec != std::errc() || end != v.data() + v.size() || n > max)
    throw UsageError(fmt::format("{} needs a whole number from 0 to {}, not '{}'", flag, max, v));
  return n;
}

int parseSide(const std::string& text) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return -1;
  return n;
}

cli::ManInfo gameManInfo() {
  cli::ManInfo m;
  m.section = 6;
  m.summary = "third-person action game with its own ad mediation";
  m.synopsis = "[options]";
  m.description =
      "Plays in a window with keyboard, mouse or gamepad, or headless on a virtual clock for tests, bots and "
      "benchmarks. The built-in bot (--autoplay) plays mission after mission.";
  m.sections = {
      {"Files",
       "Without --data-dir: settings in $XDG_CONFIG_HOME/quillon/quillon.toml (default ~/.config), saves "
       "(prefs.sqlite) and analytics in $XDG_DATA_HOME/quillon (default ~/.local/share), downloaded pictures "
       "and GIF frames in $XDG_CACHE_HOME/quillon (default ~/.cache), the log quillon.log in "
       "$XDG_STATE_HOME/quillon (default ~/.local/state). A data folder of an older version "
       "($XDG_DATA_HOME/quillon holding everything) is moved over once.\n\n"
       "With --data-dir DIR everything is kept in DIR."},
      {"Exit status",
       "0 when the run ended as asked, 1 when an input script failed, 2 for a command line, settings or data "
       "file that cannot be used, 130 after SIGINT and 143 after SIGTERM (the frame finishes, the saves are "
       "closed and the bot's summary is printed first)."},
  };
  return m;
}

// The option table of the game. Each option's callback runs as it is met, in command-line
// order, and refuses a value it cannot use with UsageError.
void declareGameOptions(CLI::App& app, AppOptions& o, bool& atGiven) {
  auto value = [&app](const char* name, const char* type, const char* help, std::function<void(const std::string&)> f) {
    app.add_option_function<std::string>(name, std::move(f), help)->type_name(type)->trigger_on_parse();
  };
  auto flag = [&app](const char* name, bool& target, const char* help) { app.add_flag(name, target, help); };
  flag("--headless", o.headless, "run without a window on a virtual clock");
  value("--frames", "N", "stop after N frames",
        [&o](const std::string& v) { o.frames = parseWhole<int>("--frames", v, std::numeric_limits<int>::max()); });
  value("--seconds", "S", "stop after S seconds of run time",
        [&o](const std::string& v) { o.seconds = parseSeconds("--seconds", v); });
  value("--script", "FILE", "scripted input (timed key, button, axis and click steps)",
        [&o](const std::string& v) { o.script = v; });
  flag("--autoplay", o.autoplay, "let the built-in bot play");
  flag("--log", o.log, "print the engine log to standard error");
  value("--data-dir", "DIR", "keep preferences, caches, logs, analytics and quillon.toml in this one folder",
        [&o](const std::string& v) { o.dataDir = v; });
  value("--streaming-assets", "DIR", "folder of the shipped streaming assets",
        [&o](const std::string& v) { o.streamingAssets = v; });
  value("--set", "KEY=VALUE", "override a setting (repeatable)", [&o](const std::string& kv) {
    if (kv.find('=') == std::string::npos || kv.front() == '=')
      throw UsageError(fmt::format("--set needs KEY=VALUE, not '{}'", kv));
    // Other processes can read a command line: the pass phrase never goes on one.
    std::string key = kv.substr(0, kv.find('='));
    // (trimmed as the settings store trims it: any other spelling would reach it unrefused)
    key.erase(0, key.find_first_not_of(" \t\r\n"));
    key.erase(key.find_last_not_of(" \t\r\n") + 1);
    if (key == "cipher_passphrase")
      throw UsageError(
          "--set cipher_passphrase: the pass phrase is not taken from the command line (other processes can "
          "read it); put it in quillon.toml or QUILLON_CIPHER_PASSPHRASE");
    o.sets.push_back(kv);
  });
  value("--seed", "N", "seed of the run's random source", [&o](const std::string& v) {
    o.seed = parseWhole<std::uint64_t>("--seed", v, std::numeric_limits<std::uint64_t>::max());
  });
  value("--screenshot", "FILE", "write a PNG of the window ...", [&o](const std::string& v) { o.screenshot = v; });
  value("--at", "S", "... at run time S, then exit", [&o, &atGiven](const std::string& v) {
    o.screenshotAt = parseSeconds("--at", v);
    atGiven = true;
  });
  flag("--fps", o.fps, "show the frame-rate display (F3 shows or hides it)");
  flag("--stats", o.stats, "print the frame-time median, 99th percentile and worst at the end");
  flag("--adsstart", o.adsStart, "open the ad diagnostics screen (F8 opens it in any run)");
  app.add_option_function<std::string>(
         "--scene", [&o](const std::string& v) { o.firstScene = parseWhole<int>("--scene", v, kGameplayScene); },
         "first scene by build index (tests)")
      ->type_name("N")
      ->trigger_on_parse()
      ->group("");
  value("--size", "WxH", "window size (default 1280x720)", [&o](const std::string& v) {
    const auto x = v.find('x');
    o.width = x == std::string::npos ? -1 : parseSide(v.substr(0, x));
    o.height = x == std::string::npos ? -1 : parseSide(v.substr(x + 1));
    if (o.width < 64 || o.height < 64 || o.width > kMaxWindowSide || o.height > kMaxWindowSide)
      throw UsageError(fmt::format("--size needs WIDTHxHEIGHT, each from 64 to {}, not '{}'", kMaxWindowSide, v));
  });
  flag("--fullscreen", o.fullscreen, "start in fullscreen (F11 toggles it)");
  value("--viewer", "MODEL", "show a model (shipped name or .glb/.gltf file) turning with its clips",
        [&o](const std::string& v) { o.viewer = v; });
  value("--clip", "NAME", "... playing only this clip", [&o](const std::string& v) { o.viewerClip = v; });
  flag("--ragdoll", o.viewerRagdoll, "... going limp after a second (its ragdoll rig falls)");
}

}  // namespace

AppOptions parseArgs(const std::vector<std::string>& args) {
  AppOptions o;
  bool atGiven = false;
  cli::Program program("quillon", "[options]", gameManInfo());
  declareGameOptions(program.app, o, atGiven);
  if (const auto error = cli::parse(program, args)) throw UsageError(*error);
  o.help = program.help;
  if (program.manPage) o.infoText = cli::manPage(program);
  else if (program.version) o.infoText = cli::versionText("quillon");
  else if (program.help) o.infoText = cli::helpText(program);
  if (!o.infoText.empty()) return o;  // nothing else matters then
  // Combinations that would end a run without the picture asked for, and without a word.
  if (atGiven && o.screenshot.empty()) throw UsageError("--at needs --screenshot FILE");
  if ((!o.viewerClip.empty() || o.viewerRagdoll) && o.viewer.empty())
    throw UsageError(fmt::format("{} needs --viewer MODEL", o.viewerRagdoll ? "--ragdoll" : "--clip"));
  if (!o.screenshot.empty() && o.headless)
    throw UsageError("--screenshot needs a window: it cannot be used with --headless (run under xvfb-run instead)");
  if (!o.screenshot.empty() && o.seconds >= 0 && o.screenshotAt > o.seconds)
    throw UsageError(
        fmt::format("--at {:g} is later than --seconds {:g}: the run would end first", o.screenshotAt, o.seconds));
  return o;
}

namespace {
// $NAME when it is an absolute path (the base-directory rules ignore relative ones), else
// $HOME/fallback; empty without either.
std::string xdgBase(const char* name, const char* fallback) {
  if (const char* x = std::getenv(name); x && x[0] == '/') return x;
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/" + fallback;
  return {};
}

// Moves one file, across file systems too; an existing target is never replaced.
void moveOver(const fs::path& from, const fs::path& to, std::vector<std::string>& moved) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec) || fs::exists(to, ec)) return;
  fs::create_directories(to.parent_path(), ec);
  fs::rename(from, to, ec);
  if (ec) {  // another file system: copy, then remove the original only once the copy is whole
    ec.clear();
    if (!fs::copy_file(from, to, ec) || ec) {
      fs::remove(to, ec);
      return;
    }
    fs::remove(from, ec);
  }
  moved.push_back(from.filename().string());
}
}  // namespace

RunFolders runFolders(const std::string& dataDir) {
  if (!dataDir.empty()) return {dataDir, dataDir, dataDir, dataDir};
  const std::string data = xdgBase("XDG_DATA_HOME", ".local/share");
  if (data.empty()) return {"./quillon-data", "./quillon-data", "./quillon-data", "./quillon-data"};
  return {xdgBase("XDG_CONFIG_HOME", ".config") + "/quillon", data + "/quillon",
          xdgBase("XDG_CACHE_HOME", ".cache") + "/quillon", xdgBase("XDG_STATE_HOME", ".local/state") + "/quillon"};
}

std::string defaultDataDir() { return runFolders("").data; }
std::string defaultConfigDir() { return runFolders("").config; }

std::vector<std::string> moveSingleFolderOver(const RunFolders& f) {
  std::vector<std::string> moved;
  if (f.config == f.data && f.cache == f.data && f.state == f.data) return moved;
  std::error_code ec;
  const fs::path data(f.data);
  if (!fs::is_directory(data, ec)) return moved;
  // The settings and pad mappings, the log, and the downloaded promotion files; the saves and
  // the analytics stay where they are.
  moveOver(data / "quillon.toml", fs::path(f.config) / "quillon.toml", moved);
  moveOver(data / "gamecontrollerdb.txt", fs::path(f.config) / "gamecontrollerdb.txt", moved);
  moveOver(data / "quillon.log", fs::path(f.state) / "quillon.log", moved);
  moveOver(data / "quillon.log.1", fs::path(f.state) / "quillon.log.1", moved);
  std::vector<fs::path> cached;
  for (const auto& entry : fs::directory_iterator(data, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && (entry.path().extension() == ".png" || name.find("_gif_") != std::string::npos))
      cached.push_back(entry.path());
  }
  for (const fs::path& p : cached) moveOver(p, fs::path(f.cache) / p.filename(), moved);
  return moved;
}

std::string contentRoot() {
  // Installed, the program sits in PREFIX/bin and its content in PREFIX/share/quillon; a
  // program in a build folder uses that build's assets.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path share = exe.parent_path().parent_path() / "share" / "quillon";
    if (fs::is_directory(share / "streaming", ec)) return share.string();
  }
  return std::string(QUILLON_BINARY_DIR) + "/assets";
}

std::string defaultStreamingAssets() { return contentRoot() + "/streaming"; }

// What a lost window focus does: the mission's pause button, when one shows.
void pauseMission() { ql::ui::click("OnClickPause"); }

// Wall time between the ends of consecutive frames (in a window: the presents).
struct FrameTimer : ql::EngineSystem {
  std::vector<double> seconds;
  std::chrono::steady_clock::time_point last{};
  bool started = false;
  void endFrame() override {
    const auto now = std::chrono::steady_clock::now();
    if (started) seconds.push_back(std::chrono::duration<double>(now - last).count());
    last = now;
    started = true;
  }
};

struct App::Impl {
  // The ad and configuration state: made by start, destroyed after everything below it.
  std::optional<quillon::sdk::StateOwner> sdkState;
  PlayerSettings player;
  std::unique_ptr<FrameTimer> frameTimer;         // --stats
  std::unique_ptr<ql::EngineSystem> windowSetup;  // outlives the engine
  std::unique_ptr<ql::Engine> engine;
  std::unique_ptr<ql::Frontend> frontend;
  std::vector<std::shared_ptr<ql::LogSink>> sinks;
  ~Impl() {
    if (frameTimer && engine) engine->removeSystem(frameTimer.get());
    frontend.reset();
    engine.reset();
    for (auto& s : sinks) ql::log::removeSink(s);
    ql::webShutdown();
    ql::paths().cache.clear();
  }
};

namespace {
// SIGINT or SIGTERM, once received: the run ends after the frame in progress. The handler
// only notes the signal; a second one gets the default action (the handlers reset), so a run
// that does not end can still be stopped.
volatile std::sig_atomic_t stopSignal = 0;
extern "C" void noteStopSignal(int signal) { stopSignal = signal; }

struct StopSignals {
  struct sigaction previousInt {
  }, previousTerm{};
  StopSignals() {
    stopSignal = 0;
    struct sigaction sa {};
    sa.sa_handler = noteStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, &previousInt);
    sigaction(SIGTERM, &sa, &previousTerm);
  }
  ~StopSignals() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

// Ends the engine's loop at the end of the frame in which a stop signal came.
struct SignalStopper : ql::EngineSystem {
  ql::Engine* e = nullptr;
  void endFrame() override {
    if (stopSignal != 0) e->quit();
  }
};
}  // namespace

int App::stopSignalReceived() { return stopSignal; }

void App::reportStartError(const std::string& message) {
  if (impl_->sinks.empty()) {
    const RunFolders folders = runFolders(options_.dataDir);
    std::error_code ec;
    fs::create_directories(folders.state, ec);
    auto file = std::make_shared<ql::FileSink>(folders.state + "/quillon.log");
    impl_->sinks.push_back(file);
    ql::log::addSink(file);
  }
  ql::log::error("the game cannot start: " + message);
  if (options_.headless || !options_.screenshot.empty()) return;
  const char* noBox = std::getenv("QUILLON_NO_ERROR_BOX");
  if (noBox && *noBox && std::string(noBox) != "0") return;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return;
  ql::showErrorBox("Quillon cannot start", message);
}

App::App(AppOptions options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}
// Defaulted here rather than in the header, because unique_ptr needs the complete Impl to delete
// it.
App::~App() = default;

ql::Engine& App::engine() { return *impl_->engine; }
ql::Frontend& App::frontend() { return *impl_->frontend; }

void App::start() {
  ql::resetAllStatics();
  impl_->sdkState.emplace();  // a fresh state (one started before is destroyed first)
  quillon::sdk::setAdService(&quillon::ads::gameplayAds());
  // ---- folders: the XDG base folders, or --data-dir for all of them
  const RunFolders folders = runFolders(options_.dataDir);
  const std::vector<std::string> movedOver =
      options_.dataDir.empty() ? moveSingleFolderOver(folders) : std::vector<std::string>{};
  const std::string& data = folders.data;
  std::error_code ec;
  for (const std::string* dir : {&folders.config, &folders.data, &folders.cache, &folders.state})
    fs::create_directories(*dir, ec);
  ql::paths().persistentData = data;
  ql::paths().cache = folders.cache;
  // Made absolute: the folder's file: addresses and the document check need a whole path.
  ql::paths().streamingAssets =
      fs::absolute(options_.streamingAssets.empty() ? defaultStreamingAssets() : options_.streamingAssets, ec)
          .lexically_normal()
          .string();
  // The content folder: installed or this build's, unless set already (tests point it elsewhere).
  if (ql::paths().content.empty()) ql::paths().content = contentRoot();
  ql::paths().bundledAssets = contentRoot() + "/bundled";

  // ---- settings: the data folder's file, then the flags
  ql::settings().clear();
  ql::settings().loadFile(folders.config + "/quillon.toml");
  for (const auto& kv : options_.sets) ql::settings().applyOverride(kv);
  // A misspelt key: an error from the command line, a warning from the file (logged below).
  const std::vector<std::string> keyWarnings = checkSettingKeys();
  for (const std::string& w : keyWarnings) std::fprintf(stderr, "quillon: warning: %s\n", w.c_str());
  if (options_.headless && !ql::settings().has("open_urls")) ql::settings().set("open_urls", "log");
  ql::ads::configure();  // the sandbox ad profile: a bad one stops the start, naming the setting
  const ViewerOptions viewer{options_.viewer, options_.viewerClip, options_.viewerRagdoll};
  if (!viewer.model.empty()) checkViewerOptions(viewer);
  ConsentStore::checkPreset();
  // Keys and mouse stand in for the on-screen controls unless the player asks for a phone's
  // controls only (input.keyboard_fallback = false).
  ql::TouchControls::setDesktopFallback(ql::settings().getBool("input.keyboard_fallback", true));
  // Look speed, volumes, window mode and the player's keys: a bad one stops the start, naming
  // its line.
  impl_->player = readPlayerSettings();
  applyPlayerSettings(impl_->player);
  setSettingsFile(folders.config + "/quillon.toml");  // where the options screen stores changes
  ql::Gamepads::setPauseHandler(toggleMissionPause);  // Start pauses and resumes a mission

  // ---- log sinks
  auto file = std::make_shared<ql::FileSink>(folders.state + "/quillon.log");
  impl_->sinks.push_back(file);
  ql::log::addSink(file);
  if (options_.log) {
    auto console = std::make_shared<ql::StreamSink>(stderr);
    impl_->sinks.push_back(console);
    ql::log::addSink(console);
  }
  for (const std::string& w : keyWarnings) ql::log::warning(w);
  if (!movedOver.empty()) {
    std::string names;
    for (const std::string& n : movedOver) names += (names.empty() ? "" : ", ") + n;
    ql::log::info(fmt::format("folders: moved {} from {} to the config, cache and state folders", names, data));
  }

  // ---- engine and systems
  // The mission file is read now, so a broken one stops the start (ql::DataError) instead of
  // a scene later; the level, weapon and key binding files are built once on trial for the same.
  missionTable();
  if (viewer.model.empty()) {
    checkGameplayData();
    checkOptionsScreenData();
  }
  std::unique_ptr<ql::Clock> clock;
  if (options_.headless)
    clock = std::make_unique<ql::VirtualClock>(std::chrono::duration<double>(kHeadlessFrame).count());
  else clock = std::make_unique<ql::RealClock>();
  impl_->engine = std::make_unique<ql::Engine>(std::move(clock));
  impl_->frontend = std::make_unique<ql::Frontend>(*impl_->engine);
  ql::random().seed(options_.seed.value_or(static_cast<std::uint64_t>(std::random_device{}())));
  if (!options_.script.empty()) impl_->frontend->input().setScript(ql::InputScript::load(options_.script));

  ql::prefs().open(data + "/prefs.sqlite");

  registerScenes(*impl_->engine, options_);
  installHouseAdStock();  // the mediation's house fallback asks the GIF cache and the image saver
  installDialogPresenter();
  if (!viewer.model.empty())
    impl_->engine->registerScene({kViewerScene, "Viewer", [viewer](ql::Scene& s) { buildViewerScene(s, viewer); }});
  impl_->engine->loadSceneNow(viewer.model.empty() ? options_.firstScene : kViewerScene);
  // The frame-rate display lives through every scene: --fps (or window.show_fps, which the
  // options screen sets) places it from the first one, F3 places or removes it in any run.
  FPSDisplayKey::install(*impl_->engine);
  if (options_.fps || ql::settings().getBool("window.show_fps", false)) FPSDisplay::place(*impl_->engine);
  // The ad diagnostics screen: F8 opens it in any run, --adsstart at once.
  installAdsStartKey(*impl_->engine);
  if (options_.adsStart) openAdsStartScreen(*impl_->engine);
  // --autoplay: the built-in bot plays through the UI and the on-screen controls.
  if (options_.autoplay) installAutoplay(*impl_->engine);
  if (options_.stats) {
    impl_->frameTimer = std::make_unique<FrameTimer>();
    impl_->engine->addSystem(impl_->frameTimer.get());
  }
}

std::string App::frameTimeSummary() const {
  if (!impl_->frameTimer || impl_->frameTimer->seconds.empty()) return {};
  std::vector<double> t = impl_->frameTimer->seconds;
  std::sort(t.begin(), t.end());
  // Nearest rank: the smallest time at least p of the frames do not exceed.
  const auto rank = [&](double p) {
    const auto n = static_cast<double>(t.size());
    const auto i = static_cast<std::size_t>(std::max(1.0, std::ceil(p * n))) - 1;
    return t[std::min(i, t.size() - 1)];
  };
  const double median = t.size() % 2 == 1 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2.0;
  return fmt::format("frame time: median {:.2f} ms, 99th percentile {:.2f} ms, worst {:.2f} ms over {} frames",
                     median * 1000.0, rank(0.99) * 1000.0, t.back() * 1000.0, t.size());
}

void App::step() {
  ql::MainThreadQueue& queue = ql::mainThreadQueue();
  if (options_.headless) {
    // Local work lands on the frame after it began however loaded the machine is, so a seeded
    // run replays the same; the cap only guards against a worker that never ends.
    queue.waitForLocalWork(kLocalWorkCap);
    if (queue.workInFlight() > 0 && queue.empty()) queue.waitForTask(kHeadlessFrame);
  }
  impl_->engine->runFrame();
}

int App::run() {
  // The window's library would turn these signals into a window close (exit 0); the game
  // handles them itself.
  setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
  StopSignals signals;
  SignalStopper stopper;
  stopper.e = impl_->engine.get();
  impl_->engine->addSystem(&stopper);
  int code = runLoop();
  impl_->engine->removeSystem(&stopper);
  if (const int signal = stopSignal) {
    ql::log::info(fmt::format("stopped by {}", signal == SIGINT ? "SIGINT" : "SIGTERM"));
    code = 128 + signal;
  }
  // The bot's account of the run: one line in the log and on the standard output.
  if (options_.autoplay)
    if (const Autoplay* bot = impl_->engine->findObjectOfType<Autoplay>()) {
      const std::string line = bot->summary();
      ql::log::info(line);
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    }
  if (const std::string stats = frameTimeSummary(); !stats.empty()) {
    ql::log::info(stats);
    std::printf("%s\n", stats.c_str());
    std::fflush(stdout);
  }
  // A script that timed out waiting left the run on a screen it did not expect: say so.
  if (const std::string& error = impl_->frontend->input().scriptError(); !error.empty()) {
    std::fprintf(stderr, "quillon: script: %s\n", error.c_str());
    return code == 0 ? 1 : code;
  }
  return code;
}

int App::runLoop() {
  ql::Engine& e = *impl_->engine;
  if (options_.headless) {
    int frames = 0;
    const double limit = options_.seconds >= 0 ? options_.seconds : (options_.frames >= 0 ? 1e300 : 60.0);
    while (!e.quitRequested() && stopSignal == 0) {
      if (options_.frames >= 0 && frames >= options_.frames) break;
      if (e.clock().now() >= limit) break;
      step();
      ++frames;
    }
    return 0;
  }
  ql::WindowOptions w;
  w.width = options_.width;
  w.height = options_.height;
  w.fullscreen = options_.fullscreen || impl_->player.fullscreen;
  w.vsync = impl_->player.vsync;
  w.iconPng = contentRoot() + "/icon/quillon.png";
  std::optional<ql::ScreenshotRequest> shot;
  if (!options_.screenshot.empty()) shot = ql::ScreenshotRequest{options_.screenshot, options_.screenshotAt, true};
  if (options_.seconds >= 0) {
    // A timed window run ends on its own. A picture due at the very end (--at equal to
    // --seconds) is still to be drawn when the time is up: the run waits for it a few frames
    // (the window takes it in its next one and quits).
    struct Stopper : ql::EngineSystem {
      ql::Engine* e;
      ql::Frontend* frontend;
      double at;
      bool shot;
      int waited = 0;
      void endFrame() override {
        if (e->clock().now() < at) return;
        const ql::Window* w = frontend->window();
        if (shot && w && w->isOpen() && !w->screenshotTaken() && waited++ < 5) return;
        e->quit();
      }
    };
    static Stopper stopper;
    stopper.e = &e;
    stopper.frontend = impl_->frontend.get();
    stopper.at = options_.seconds;
    stopper.shot = shot.has_value();
    stopper.waited = 0;
    e.addSystem(&stopper);
  }
  // Losing the focus pauses a mission as a phone's home button would; coming back leaves it
  // paused (the window mutes the sound meanwhile).
  ql::Frontend& frontend = *impl_->frontend;
  // Once the window is open (its first frame): the focus handler, and the player's own pad
  // mappings (gamecontrollerdb.txt in the config folder) on top of SDL's.
  struct WindowSetup : ql::EngineSystem {
    ql::Frontend* frontend = nullptr;
    std::string mappings;
    bool done = false;
    void beginFrame() override {
      if (done || !frontend->window()) return;
      done = true;
      frontend->window()->setFocusHandler([](bool gained) {
        if (!gained) pauseMission();
      });
      std::error_code ec;
      if (ql::Gamepads* pads = frontend->gamepads(); pads && fs::exists(mappings, ec)) {
        std::string why;
        if (pads->addMappingsFromFile(mappings, &why) < 0)
          ql::log::warning("gamepads: cannot read " + mappings + ": " + why);
      }
    }
  };
  auto setup = std::make_unique<WindowSetup>();
  setup->frontend = &frontend;
  setup->mappings = runFolders(options_.dataDir).config + "/gamecontrollerdb.txt";
  e.addSystem(setup.get());
  impl_->windowSetup = std::move(setup);
  return ql::runWindowed(e, frontend, w, shot);
}

}  // namespace quillon

namespace quillon {
const char* usageText() {
  static const std::string text = [] {
    AppOptions scratch;
    bool at = false;
    cli::Program program("quillon", "[options]", gameManInfo());
    declareGameOptions(program.app, scratch, at);
    return cli::helpText(program);
  }();
  return text.c_str();
}
}  // namespace quillon
