// The options screen's costs against references in the same run: building the screen from its
// data file against as many hand-built buttons and texts (the objects it makes), and storing one
// changed setting (edit, check, temporary file, rename) against a bare atomic write of the same
// file. Prints the two ratios.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/options_screen.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;

// The objects the screen makes (its rows' parts included), for the hand-built reference.
int gScreenObjects = 0;

// Engine construction, scene building and teardown all fall inside the timed loop. The hand-built
// reference pays the same engine cost, so the ratio compares whole runs and not the bare screen
// alone.
void BM_OptionsScreenFromData(benchmark::State& state) {
  const ql::log::ScopedSilence quiet;
  for (auto _ : state) {
    ql::Engine engine;
    engine.registerScene({0, "bench", [](ql::Scene& scene) {
                            ql::GameObject& canvas = ql::ui::createCanvas(scene, "Canvas");
                            ql::GameObject& open = ql::ui::createButton(canvas, "Options", "Options", {0.5f, 0.5f},
                                                                        {0, 0}, {100, 40});
                            quillon::OptionsScreen& s = quillon::addOptionsScreen(scene, canvas, open, nullptr);
                            int n = 0;
                            // Counts from the panel down, so the canvas and the opening button
                            // stay out of the total.
                            for (auto* c : s.panel->getComponentsInChildren<ql::RectTransform>(true)) {
                              (void)c;
                              ++n;
                            }
                            // Each iteration stores its count again, and the last one is what the
                            // reference and the printed summary read.
                            gScreenObjects = n;
                          }});
    engine.loadSceneNow(0);
    benchmark::DoNotOptimize(gScreenObjects);
  }
}

void BM_Reference_HandBuiltObjects(benchmark::State& state) {
  const ql::log::ScopedSilence quiet;
  // Read once before timing, so the screen benchmark has to run first. The halving below rounds
  // down: 41 objects give 20 buttons.
  const int count = std::max(gScreenObjects, 1);
  for (auto _ : state) {
    ql::Engine engine;
    engine.registerScene({0, "bench", [count](ql::Scene& scene) {
                            ql::GameObject& canvas = ql::ui::createCanvas(scene, "Canvas");
                            // A button is two objects (itself and its label), as in the screen.
                            for (int i = 0; i < count / 2; ++i)
                              ql::ui::createButton(canvas, "B" + std::to_string(i), "label", {0.5f, 0.5f}, {0, 0},
                                                   {100, 40});
                          }});
    engine.loadSceneNow(0);
  }
}

// Both file benchmarks start from this text, which keeps their writes comparable in size.
const std::string kFile =
    "# settings\nreachability = \"offline\"\n\n[audio]\nmaster = 1.0 # loud\nmusic = 0.5\n\n[input]\n"
    "invert_y = false\nmouse_sensitivity = 1.2\n\n[input.keys]\nJump = \"J\"\nFire = [\"Mouse0\", \"K\"]\n\n"
    "[ads]\nprofile = \"default\"\n";

fs::path benchFolder() {
  // The process id keeps simultaneous runs apart. Within one process both file benchmarks use the
  // same folder, each removing it when done and creating it again on entry.
  const fs::path dir = fs::temp_directory_path() / ("quillon-options-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

void BM_StoreOneSetting(benchmark::State& state) {
  const ql::log::ScopedSilence quiet;
  const fs::path file = benchFolder() / "quillon.toml";
  // The temporary stream closes at the end of this statement, so the whole text is in the file
  // before the first timed call.
  std::ofstream(file) << kFile;
  int i = 0;
  for (auto _ : state) {
    // The values alternate, 0.6 first and then 0.5, so each successful call changes what is
    // stored. Both are as long as the initial 1.0.
    const auto r = ql::writeSettingsFile(file.string(), {{"audio.master", (i++ % 2) ? "0.5" : "0.6"}});
    // A run marked with an error is left out of the reporter's times, so its ratio is not printed.
    if (!r) state.SkipWithError(r.error.c_str());
  }
  fs::remove_all(file.parent_path());
}

void BM_Reference_AtomicWrite(benchmark::State& state) {
  const fs::path dir = benchFolder();
  const fs::path file = dir / "quillon.toml";
  for (auto _ : state) {
    // The temporary file sits beside its target because rename replaces a file atomically only
    // within one filesystem.
    const std::string temp = (dir / ".quillon.toml.tmp").string();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A short write counts as failure. Syncing before the rename keeps the final name from
    // pointing at data that has not reached the disk.
    if (fd < 0 || ::write(fd, kFile.data(), kFile.size()) != static_cast<ssize_t>(kFile.size()) || ::fsync(fd) != 0)
      state.SkipWithError("cannot write");
    ::close(fd);
    ::rename(temp.c_str(), file.c_str());
    // Syncing the directory makes the rename itself durable, not just the file's contents.
    const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(d);
    ::close(d);
  }
  fs::remove_all(dir);
}

// Benchmarks run in registration order, which puts the object count in place before the reference
// needs it. Both members of a pair must share a unit, since the ratios divide times already
// converted to it.
BENCHMARK(BM_OptionsScreenFromData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_HandBuiltObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreOneSetting)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reference_AtomicWrite)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qlbench::runBenchmarks(argc, argv, [](const qlbench::RatioReporter& r) {
    // Lookups go by the registered function names. A benchmark that was filtered out or failed
    // yields no value, and its pair is then skipped.
    const auto screen = r.time("BM_OptionsScreenFromData");
    const auto hand = r.time("BM_Reference_HandBuiltObjects");
    if (screen && hand)
      std::printf("options screen from data (%d objects): %.2fx as many hand-built buttons\n", gScreenObjects,
                  *screen / *hand);
    const auto store = r.time("BM_StoreOneSetting");
    const auto bare = r.time("BM_Reference_AtomicWrite");
    if (store && bare) std::printf("storing one setting: %.2fx a bare atomic write of the file\n", *store / *bare);
  });
}
