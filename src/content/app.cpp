// The whole app: command line, folders, settings, preferences, log sinks, systems and loop.
#include "content/app.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ads/ads_start.h"
#include "build_config.h"
#include "content/bot/autoplay.h"
#include "content/house_ad_scenes.h"
#include "content/player_settings.h"
#include "content/mission_input.h"
#include "content/missions.h"
#include "content/scenes.h"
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

namespace fs = std::filesystem;

namespace quillon {

const char* usageText() {
  return "usage: quillon [options]\n"
         "  --headless            run without a window on a virtual clock\n"
         "  --frames N            stop after N frames\n"
         "  --seconds S           stop after S seconds of run time\n"
         "  --script FILE         scripted input (timed key, button, axis and click steps)\n"
         "  --autoplay            let the built-in bot play\n"
         "  --log                 print the engine log to standard error\n"
         "  --data-dir DIR        folder for preferences, caches, logs and analytics\n"
         "  --streaming-assets DIR  folder of the shipped streaming assets\n"
         "  --set KEY=VALUE       override a setting (repeatable)\n"
         "  --seed N              seed of the run's random source\n"
         "  --screenshot FILE     write a PNG of the window ...\n"
         "  --at S                ... at run time S, then exit\n"
         "  --fps                 show the frame-rate display (F3 shows or hides it)\n"
         "  --stats               print the frame-time median, 99th percentile and worst at the end\n"
         "  --adsstart            open the ad diagnostics screen (F8 opens it in any run)\n"
         "  --size WxH            window size (default 1280x720)\n"
         "  --fullscreen          start in fullscreen (F11 toggles it)\n"
         "  --viewer MODEL        show a model (shipped name or .glb/.gltf file) turning with its clips\n"
         "  --clip NAME           ... playing only this clip\n"
         "  --ragdoll             ... going limp after a second (its ragdoll rig falls)\n";
}

namespace {
// One frame of a headless run's virtual clock.
constexpr std::chrono::nanoseconds kHeadlessFrame{16'666'667};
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
}  // namespace

AppOptions parseArgs(const std::vector<std::string>& args) {
  AppOptions o;
  bool atGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(fmt::format("{} needs a value", a));
      return args[++i];
    };
    if (a == "--headless") o.headless = true;
    else if (a == "--frames") o.frames = parseWhole<int>(a, value(), std::numeric_limits<int>::max());
    else if (a == "--seconds") o.seconds = parseSeconds(a, value());
    else if (a == "--script") o.script = value();
    else if (a == "--autoplay") o.autoplay = true;
    else if (a == "--log") o.log = true;
    else if (a == "--data-dir") o.dataDir = value();
    else if (a == "--streaming-assets") o.streamingAssets = value();
    else if (a == "--set") {
      const std::string& kv = value();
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
    } else if (a == "--seed") o.seed = parseWhole<std::uint64_t>(a, value(), std::numeric_limits<std::uint64_t>::max());
    else if (a == "--screenshot") o.screenshot = value();
    else if (a == "--at") {
      o.screenshotAt = parseSeconds(a, value());
      atGiven = true;
    } else if (a == "--fps") o.fps = true;
    else if (a == "--stats") o.stats = true;
    else if (a == "--adsstart") o.adsStart = true;
    else if (a == "--scene") o.firstScene = parseWhole<int>(a, value(), kGameplayScene);
    else if (a == "--size") {
      const std::string& v = value();
      const auto x = v.find('x');
      o.width = x == std::string::npos ? -1 : parseSide(v.substr(0, x));
      o.height = x == std::string::npos ? -1 : parseSide(v.substr(x + 1));
      if (o.width < 64 || o.height < 64 || o.width > kMaxWindowSide || o.height > kMaxWindowSide)
        throw UsageError(fmt::format("--size needs WIDTHxHEIGHT, each from 64 to {}, not '{}'", kMaxWindowSide, v));
    } else if (a == "--fullscreen") o.fullscreen = true;
    else if (a == "--viewer") o.viewer = value();
    else if (a == "--clip") o.viewerClip = value();
    else if (a == "--ragdoll") o.viewerRagdoll = true;
    else if (a == "--help" || a == "-h") o.help = true;
    else throw UsageError(fmt::format("unknown option '{}'", a));
  }
  // Combinations that would end a run without the picture asked for, and without a word.
  if (atGiven && o.screenshot.empty()) throw UsageError("--at needs --screenshot FILE");
  if ((!o.viewerClip.empty() || o.viewerRagdoll) && o.viewer.empty())
    throw UsageError(fmt::format("{} needs --viewer MODEL", o.viewerRagdoll ? "--ragdoll" : "--clip"));
  if (!o.screenshot.empty() && o.headless)
    throw UsageError("--screenshot needs a window: it cannot be used with --headless (run under xvfb-run instead)");
  if (!o.screenshot.empty() && o.seconds >= 0 && o.screenshotAt > o.seconds)
    throw UsageError(fmt::format("--at {:g} is later than --seconds {:g}: the run would end first", o.screenshotAt,
                                 o.seconds));
  return o;
}

std::string defaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/quillon";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/quillon";
  return "./quillon-data";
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
  PlayerSettings player;
  std::unique_ptr<FrameTimer> frameTimer;  // --stats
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
  }
};

App::App(AppOptions options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}
App::~App() = default;

ql::Engine& App::engine() { return *impl_->engine; }
ql::Frontend& App::frontend() { return *impl_->frontend; }

void App::start() {
  ql::resetAllStatics();
  // ---- folders
  const std::string data = options_.dataDir.empty() ? defaultDataDir() : options_.dataDir;
  std::error_code ec;
  fs::create_directories(data, ec);
  ql::paths().persistentData = data;
  ql::paths().streamingAssets = options_.streamingAssets.empty() ? defaultStreamingAssets() : options_.streamingAssets;
  // The content folder: installed or this build's, unless set already (tests point it elsewhere).
  if (ql::paths().content.empty()) ql::paths().content = contentRoot();
  ql::paths().bundledAssets = contentRoot() + "/bundled";

  // ---- settings: the data folder's file, then the flags
  ql::settings().clear();
  ql::settings().loadFile(data + "/quillon.toml");
  for (const auto& kv : options_.sets) ql::settings().applyOverride(kv);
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
  ql::Gamepads::setPauseHandler(toggleMissionPause);  // Start pauses and resumes a mission

  // ---- log sinks
  auto file = std::make_shared<ql::FileSink>(data + "/quillon.log");
  impl_->sinks.push_back(file);
  ql::log::addSink(file);
  if (options_.log) {
    auto console = std::make_shared<ql::StreamSink>(stderr);
    impl_->sinks.push_back(console);
    ql::log::addSink(console);
  }

  // ---- engine and systems
  std::unique_ptr<ql::Clock> clock;
  if (options_.headless)
    clock = std::make_unique<ql::VirtualClock>(std::chrono::duration<double>(kHeadlessFrame).count());
  else
    clock = std::make_unique<ql::RealClock>();
  impl_->engine = std::make_unique<ql::Engine>(std::move(clock));
  impl_->frontend = std::make_unique<ql::Frontend>(*impl_->engine);
  ql::random().seed(options_.seed.value_or(static_cast<std::uint64_t>(std::random_device{}())));
  if (!options_.script.empty()) impl_->frontend->input().setScript(ql::InputScript::load(options_.script));

  ql::prefs().open(data + "/prefs.sqlite");

  // The mission file is read now, so a broken one stops the start (ql::DataError) instead of
  // a scene later.
  missionTable();
  registerScenes(*impl_->engine, options_);
  installHouseAdStock();  // the mediation's house fallback asks the GIF cache and the image saver
  installDialogPresenter();
  if (!viewer.model.empty())
    impl_->engine->registerScene({kViewerScene, "Viewer", [viewer](ql::Scene& s) { buildViewerScene(s, viewer); }});
  impl_->engine->loadSceneNow(viewer.model.empty() ? options_.firstScene : kViewerScene);
  // The frame-rate display lives through every scene: --fps places it from the first one, F3
  // places or removes it in any run.
  FPSDisplayKey::install(*impl_->engine);
  if (options_.fps) FPSDisplay::place(*impl_->engine);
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
  const double median =
      t.size() % 2 == 1 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2.0;
  return fmt::format("frame time: median {:.2f} ms, 99th percentile {:.2f} ms, worst {:.2f} ms over {} frames",
                     median * 1000.0, rank(0.99) * 1000.0, t.back() * 1000.0, t.size());
}

void App::step() {
  ql::MainThreadQueue& queue = ql::mainThreadQueue();
  if (options_.headless && queue.workInFlight() > 0 && queue.empty()) queue.waitForTask(kHeadlessFrame);
  impl_->engine->runFrame();
}

int App::run() {
  const int code = runLoop();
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
    while (!e.quitRequested()) {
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
  std::optional<ql::ScreenshotRequest> shot;
  if (!options_.screenshot.empty()) shot = ql::ScreenshotRequest{options_.screenshot, options_.screenshotAt, true};
  if (options_.seconds >= 0) {
    // A timed window run ends on its own.
    struct Stopper : ql::EngineSystem {
      ql::Engine* e;
      double at;
      void endFrame() override {
        if (e->clock().now() >= at) e->quit();
      }
    };
    static Stopper stopper;
    stopper.e = &e;
    stopper.at = options_.seconds;
    e.addSystem(&stopper);
  }
  // Losing the focus pauses a mission as a phone's home button would; coming back leaves it
  // paused (the window mutes the sound meanwhile).
  ql::Frontend& frontend = *impl_->frontend;
  // Once the window is open (its first frame): the focus handler, and the player's own pad
  // mappings (gamecontrollerdb.txt in the data folder) on top of SDL's.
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
        if (pads->addMappingsFromFile(mappings) < 0) ql::log::warning("gamepads: cannot read " + mappings);
      }
    }
  };
  auto setup = std::make_unique<WindowSetup>();
  setup->frontend = &frontend;
  setup->mappings = ql::paths().persistentData + "/gamecontrollerdb.txt";
  e.addSystem(setup.get());
  impl_->windowSetup = std::move(setup);
  return ql::runWindowed(e, frontend, w, shot);
}

}  // namespace quillon
