// Benchmark of the start-up configuration phase in a headless run of the whole app, with the
// account and global documents on a loopback static server (the one quillon-server runs):
//
//   BM_AppStartToStartupScene  App construction and start (folders, settings, log file,
//                              preferences store, scene list, scene 0) until the start-up
//                              scene's controller has started (its first frame).
//   BM_StartupSceneToG         from there until "G": the local document read, decrypted and
//                              parsed, the account and then the global document fetched,
//                              decrypted and parsed. The scene timer is pushed far out, so none
//                              of the scene's designed waits count.
//   BM_Reference_ThreeReads    the floor of the same work without the game: one file read and
//                              two loopback GETs of the same three files through the same
//                              transfer layer, nothing decrypted or parsed.
//
// The goal: the configuration phase (the second measurement) under 50 ms of wall time; its
// ratio to the reference shows what the cipher and the parser add to the transfers.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "build_config.h"
#include "content/app.h"
#include "houseads/consent_store.h"
#include "launch/quillonlocal.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/web.h"
#include "platform/web_server.h"
#include "ratio_reporter.h"
#include "sdk/state.h"
#include "startup/agame_utils.h"
#include "startup/quillon_ads.h"
#include "startup/string_cipher.h"

using namespace quillon;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "startup_bench: %s\n", what.c_str());
  std::exit(1);
}

std::string readOrDie(const fs::path& path) {
  std::string text, error;
  if (!ql::readFile(path.string(), text, &error)) fail(error);
  return text;
}

// The build's bundled folder served on 127.0.0.1, and a streaming folder whose local document
// points at that server.
struct Setup {
  fs::path root;
  fs::path streaming;
  std::unique_ptr<ql::StaticFileServer> server;

  Setup() {
    root = fs::temp_directory_path() / ("quillon-startup-bench-" + std::to_string(::getpid()));
    streaming = root / "streaming";
    fs::remove_all(root);
    fs::create_directories(streaming);
    const fs::path build = fs::path(QUILLON_BINARY_DIR) / "assets";
    server = std::make_unique<ql::StaticFileServer>((build / "bundled").string());
    std::string error;
    if (!server->start(0, &error)) fail(error);
    for (const char* name : {"LoadText.txt", "Disclaimer.png"})
      fs::copy_file(build / "streaming" / name, streaming / name, fs::copy_options::overwrite_existing);
    std::string local = readOrDie(fs::path(QUILLON_SOURCE_DIR) / "assets/src/UserDetails.xml");
    const std::string token = "@QUILLON_BUNDLED_URL@";
    for (std::size_t at = local.find(token); at != std::string::npos; at = local.find(token))
      local.replace(at, token.size(), server->url(""));
    ql::settings().clear();
    if (!ql::writeFile((streaming / "UserDetails.xml").string(),
                       StringCipher::Encrypt(local, AGameUtils::Cipher_Passwords()), &error))
      fail(error);
  }
  ~Setup() {
    server->stop();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // A fresh data folder and the options of a headless run on it.
  quillon::AppOptions options(int iteration) const {
    const fs::path data = root / ("data-" + std::to_string(iteration));
    fs::remove_all(data);
    quillon::AppOptions o;
    o.headless = true;
    o.dataDir = data.string();
    o.streamingAssets = streaming.string();
    // A fresh data folder: consent counts as given, so the start-up scene follows at once.
    o.sets = {"connectivity_probe_url=" + server->url("/no-probe"), "reachability=online",
              std::string(ConsentStore::kPresetSetting) + "=accepted"};
    o.seed = 1;
    return o;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

bool controllerStarted() { return Quillonlocal::Quillonlocal_ins.get() != nullptr; }

bool globalDocumentIn() {
  // "G": the global document parsed and the configuration phase over.
  return Quillonlocal::xmltype == XML::Global && QuillonAds::isadIDS_loadcounter == 2 && !Quillonlocal::onetimecall;
}

// Runs frames of app until done() holds; false after a generous real-time bound.
template <class Pred>
bool runUntil(quillon::App& app, Pred done) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    app.engine().runFrame();
  }
  return true;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_AppStartToStartupScene(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    const quillon::AppOptions o = setup().options(i++);
    const auto t0 = Clock::now();
    auto app = std::make_unique<quillon::App>(o);
    app->start();
    const bool ok = runUntil(*app, controllerStarted);
    state.SetIterationTime(seconds(Clock::now() - t0));
    if (!ok) state.SkipWithError("the start-up scene did not start");
    app.reset();
  }
}

void BM_StartupSceneToG(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    ql::ScopedCapture log;
    const quillon::AppOptions o = setup().options(i++);
    auto app = std::make_unique<quillon::App>(o);
    app->start();
    if (!runUntil(*app, controllerStarted)) state.SkipWithError("the start-up scene did not start");
    // The controller has read and parsed the local document in its start; the clock runs from
    // the scene's opening frame, which comes before it.
    const auto t0 = Clock::now();
    Quillonlocal::Quillonlocal_ins->setnextscentimer(1e6f);
    const bool ok = runUntil(*app, globalDocumentIn);
    state.SetIterationTime(seconds(Clock::now() - t0));
    if (!ok || !log->contains("G") || !log->contains("localadscomplete") || !log->contains("Acount type complete"))
      state.SkipWithError("the configuration phase did not end in \"G\"");
    app.reset();
  }
}

// The start-up scene reads the local document in its start, before this benchmark's clock of
// the scene runs; the first measurement holds it. For the phase as a whole the read is timed
// here on its own and added in the summary.
void BM_LocalDocumentReadDecryptParse(benchmark::State& state) {
  const std::string path = (setup().streaming / "UserDetails.xml").string();
  quillon::sdk::resetAll();
  ql::settings().clear();
  for (auto _ : state) {
    Quillonlocal::xmltype = XML::Local;
    std::string text;
    if (!ql::readFile(path, text)) state.SkipWithError("cannot read the local document");
    QuillonAds::temp_parsingxml(StringCipher::Decrypt(text, AGameUtils::Cipher_Passwords()));
    benchmark::DoNotOptimize(QuillonAds::AUR);
  }
  quillon::sdk::resetAll();
}

void BM_Reference_ThreeReads(benchmark::State& state) {
  const std::string local = (setup().streaming / "UserDetails.xml").string();
  const std::string account = setup().server->url("/account.xml");
  const std::string global = setup().server->url("/global.xml");
  for (auto _ : state) {
    std::string text;
    if (!ql::readFile(local, text)) state.SkipWithError("cannot read the local document");
    for (const std::string* url : {&account, &global}) {
      const std::shared_ptr<ql::WebRequest> r = ql::webGet(*url, ql::WebOptions::document());
      while (!r->isDone()) ql::mainThreadQueue().drain();
      if (!r->result().ok()) state.SkipWithError("loopback GET failed");
      benchmark::DoNotOptimize(r->text().data());
    }
  }
  ql::webShutdown();
}

BENCHMARK(BM_AppStartToStartupScene)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartupSceneToG)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LocalDocumentReadDecryptParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_ThreeReads)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const quillon::sdk::StateOwner sdkState;  // this run's ad and configuration state
  ql::markMainThread();
  return qlbench::runBenchmarks(argc, argv, [](const qlbench::RatioReporter& reporter) {
    const auto toScene = reporter.time("BM_AppStartToStartupScene");
    const auto toG = reporter.time("BM_StartupSceneToG");
    const auto local = reporter.time("BM_LocalDocumentReadDecryptParse");
    const auto floor = reporter.time("BM_Reference_ThreeReads");
    if (toScene) std::printf("app start to the start-up scene's first frame: %.2f ms\n", *toScene);
    if (toG && local) {
      const double phase = *toG + *local;
      std::printf(
          "configuration phase (local read, 2 fetches, 3 decrypts and parses): %.2f ms "
          "(scene to \"G\" %.2f ms + local document %.2f ms); goal < 50 ms\n",
          phase, *toG, *local);
      if (floor)
        std::printf(
            "reference (1 file read + 2 loopback GETs, nothing decrypted or parsed): %.3f ms, "
            "ratio (phase / reference) %.1f\n",
            *floor, phase / *floor);
    }
  });
}
