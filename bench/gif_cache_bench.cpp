// Benchmark of the GIF cache's first start: three served GIFs of four 512x512 frames downloaded,
// decoded and stored as PNG frames by MyGifHandler on a headless engine, against the same
// decoding, PNG encoding and writing done in one go on the calling thread (how the frames used
// to be stored, inside one engine frame).
//
// Measured: the main thread's time in engine frames from the handler's start until the three
// records are published (waits for the transfers and the worker not counted), and the longest
// such frame. The ratio main-thread time / reference shows how much of the work is left on the
// frame loop.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "houseads/my_gif.h"
#include "platform/engine.h"
#include "platform/gif.h"
#include "platform/runtime.h"
#include "platform/web.h"
#include "platform/web_server.h"
#include "ratio_reporter.h"
#include "sdk/state.h"
#include "startup/quillon_ads.h"

using namespace quillon;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kGifs = 3;
constexpr int kFrames = 4;
constexpr int kSide = 512;

ql::gif::Animation animation(int seed) {
  ql::gif::Animation a;
  a.width = a.height = kSide;
  for (int f = 0; f < kFrames; ++f) {
    ql::gif::Frame frame;
    frame.image.width = frame.image.height = kSide;
    frame.image.rgba.resize(static_cast<std::size_t>(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        std::uint8_t* p = &frame.image.rgba[(static_cast<std::size_t>(y) * kSide + x) * 4];
        p[0] = static_cast<std::uint8_t>((x * 7 + f * 40 + seed * 60) & 0xe0);
        p[1] = static_cast<std::uint8_t>((y * 5 + x) & 0xc0);
        p[2] = static_cast<std::uint8_t>(((x ^ y) + f * 16) & 0xe0);
        p[3] = 255;
      }
    frame.delay = 0.1;
    a.frames.push_back(std::move(frame));
  }
  return a;
}

struct Setup {
  fs::path root = fs::temp_directory_path() / ("quillon-gif-bench-" + std::to_string(::getpid()));
  std::unique_ptr<ql::StaticFileServer> server;
  std::vector<std::string> urls;
  std::vector<std::string> bytes;
  int run = 0;

  Setup() {
    fs::remove_all(root);
    fs::create_directories(root / "served");
    for (int i = 0; i < kGifs; ++i) {
      std::string b;
      if (!ql::gif::encode(animation(i), b)) std::abort();
      ql::writeFile((root / "served" / ("com.bench.gif" + std::to_string(i) + ".gif")).string(), b);
      bytes.push_back(b);
    }
    server = std::make_unique<ql::StaticFileServer>((root / "served").string());
    if (!server->start()) std::abort();
    for (int i = 0; i < kGifs; ++i) urls.push_back(server->url("/com.bench.gif" + std::to_string(i) + ".gif"));
  }
  ~Setup() {
    server->stop();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // A fresh, empty data folder.
  std::string dataFolder() {
    const fs::path data = root / ("data-" + std::to_string(run++));
    fs::create_directories(data);
    return data.string();
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

double longestFrameMs = 0;

void BM_HandlerMainThreadTime(benchmark::State& state) {
  for (auto _ : state) {
    quillon::sdk::resetAll();
    ql::paths().persistentData = setup().dataFolder();
    QuillonAds::arlistgif = setup().urls;
    double busy = 0;
    {
      ql::Engine engine(std::make_unique<ql::VirtualClock>(1.0 / 60.0));
      engine.registerScene({0, "bench", [](ql::Scene&) {}});
      engine.loadSceneNow(0);
      MyGifHandler& h = engine.createObject("GifHandler").addComponent<MyGifHandler>();
      for (int frame = 0; frame < 100000; ++frame) {
        if (h.Gifs.allGifs.size() == kGifs && !h.IsLoadingAnyFromOuterSpace) break;
        ql::MainThreadQueue& q = ql::mainThreadQueue();
        if (q.workInFlight() > 0 && q.empty()) q.waitForTask(std::chrono::milliseconds(50));
        const auto t0 = Clock::now();
        engine.runFrame();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        busy += s;
        longestFrameMs = std::max(longestFrameMs, s * 1000);
      }
      if (h.Gifs.allGifs.size() != kGifs) state.SkipWithError("the GIFs were not all cached");
    }
    ql::webShutdown();
    ql::mainThreadQueue().drain();
    state.SetIterationTime(busy);
  }
}

void BM_Reference_StoreOnTheCallingThread(benchmark::State& state) {
  for (auto _ : state) {
    const std::string folder = setup().dataFolder();
    const auto t0 = Clock::now();
    for (int i = 0; i < kGifs; ++i) {
      ql::gif::Animation a;
      if (!ql::gif::decode(setup().bytes[static_cast<std::size_t>(i)], a)) state.SkipWithError("decode failed");
      GifDescription d{"com.bench.gif" + std::to_string(i), 0, kFrames, a.width, a.height, {}};
      std::vector<GifFrameImage> frames;
      for (const ql::gif::Frame& f : a.frames) {
        d.delays.push_back(static_cast<float>(f.delay));
        frames.push_back({&f.image, static_cast<float>(f.delay)});
      }
      if (!storeGifFiles(folder, d.name, d, frames, nullptr)) state.SkipWithError("store failed");
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}

BENCHMARK(BM_HandlerMainThreadTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Reference_StoreOnTheCallingThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  const quillon::sdk::StateOwner sdkState;  // this run's ad and configuration state
  ql::markMainThread();
  return qlbench::runBenchmarks(argc, argv, [](const qlbench::RatioReporter& reporter) {
    const auto handler = reporter.time("BM_HandlerMainThreadTime");
    const auto reference = reporter.time("BM_Reference_StoreOnTheCallingThread");
    if (handler && reference)
      std::printf(
          "first start, %d GIFs of %d frames at %dx%d: main-thread time %.2f ms, longest frame %.2f ms; "
          "reference (decode + PNG encode + write on one thread) %.2f ms; ratio (main thread / reference) %.3f\n",
          kGifs, kFrames, kSide, kSide, *handler, longestFrameMs, *reference, *handler / *reference);
  });
}
