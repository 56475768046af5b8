// The whole app: command line, folders, settings, preferences, log sinks, systems and loop.
#include "content/app.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "ads/ads_start.h"
#include "build_config.h"
#include "content/bot/autoplay.h"
#include "content/missions.h"
#include "content/scenes.h"
#include "menus/fps_display.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/settings.h"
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
         "  --adsstart            open the ad diagnostics screen (F8 opens it in any run)\n"
         "  --size WxH            window size (default 1280x720)\n";
}

namespace {
// One frame of a headless run's virtual clock.
constexpr std::chrono::nanoseconds kHeadlessFrame{16'666'667};

double parseNumber(const std::string& flag, const std::string& v) {
  char* end = nullptr;
  const double d = std::strtod(v.c_str(), &end);
  if (v.empty() || *end != '\0' || d < 0) throw UsageError(fmt::format("{} needs a non-negative number, not '{}'", flag, v));
  return d;
}
}  // namespace

AppOptions parseArgs(const std::vector<std::string>& args) {
  AppOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(fmt::format("{} needs a value", a));
      return args[++i];
    };
    if (a == "--headless") o.headless = true;
    else if (a == "--frames") o.frames = static_cast<int>(parseNumber(a, value()));
    else if (a == "--seconds") o.seconds = parseNumber(a, value());
    else if (a == "--script") o.script = value();
    else if (a == "--autoplay") o.autoplay = true;
    else if (a == "--log") o.log = true;
    else if (a == "--data-dir") o.dataDir = value();
    else if (a == "--streaming-assets") o.streamingAssets = value();
    else if (a == "--set") {
      const std::string& kv = value();
      if (kv.find('=') == std::string::npos || kv.front() == '=')
        throw UsageError(fmt::format("--set needs KEY=VALUE, not '{}'", kv));
      o.sets.push_back(kv);
    } else if (a == "--seed") o.seed = static_cast<std::uint64_t>(parseNumber(a, value()));
    else if (a == "--screenshot") o.screenshot = value();
    else if (a == "--at") o.screenshotAt = parseNumber(a, value());
    else if (a == "--fps") o.fps = true;
    else if (a == "--adsstart") o.adsStart = true;
    else if (a == "--scene") o.firstScene = static_cast<int>(parseNumber(a, value()));
    else if (a == "--size") {
      const std::string& v = value();
      if (std::sscanf(v.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < 64 || o.height < 64)
        throw UsageError(fmt::format("--size needs WIDTHxHEIGHT, not '{}'", v));
    } else if (a == "--help" || a == "-h") o.help = true;
    else throw UsageError(fmt::format("unknown option '{}'", a));
  }
  return o;
}

std::string defaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/quillon";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/quillon";
  return "./quillon-data";
}

std::string defaultStreamingAssets() { return std::string(QUILLON_BINARY_DIR) + "/assets/streaming"; }

struct App::Impl {
  std::unique_ptr<ql::Engine> engine;
  std::unique_ptr<ql::Frontend> frontend;
  std::vector<std::shared_ptr<ql::LogSink>> sinks;
  ~Impl() {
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

  // ---- settings: the data folder's file, then the flags
  ql::settings().clear();
  ql::settings().loadFile(data + "/quillon.toml");
  for (const auto& kv : options_.sets) ql::settings().applyOverride(kv);
  if (options_.headless && !ql::settings().has("open_urls")) ql::settings().set("open_urls", "log");
  ql::ads::configure();  // the sandbox ad profile: a bad one stops the start, naming the setting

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
  impl_->engine->loadSceneNow(options_.firstScene);
  // The frame-rate display lives through every scene: --fps shows it from the first one.
  FPSDisplay::ensure(*impl_->engine, options_.fps);
  // The ad diagnostics screen: F8 opens it in any run, --adsstart at once.
  installAdsStartKey(*impl_->engine);
  if (options_.adsStart) openAdsStartScreen(*impl_->engine);
  // --autoplay: the built-in bot plays through the UI and the on-screen controls.
  if (options_.autoplay) installAutoplay(*impl_->engine);
}

void App::step() {
  ql::MainThreadQueue& queue = ql::mainThreadQueue();
  if (options_.headless && queue.workInFlight() > 0 && queue.empty()) queue.waitForTask(kHeadlessFrame);
  impl_->engine->runFrame();
}

int App::run() {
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
  return ql::runWindowed(e, *impl_->frontend, w, shot);
}

}  // namespace quillon
