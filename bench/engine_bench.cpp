// Frame-loop cost: engine dispatch of 10,000 and of 100,000 updates against a bare virtual loop
// over the same objects (goal: the frame within 1.5x the bare loop), and the idle cost of 1,000
// pending delayed calls and 1,000 suspended routines. Prints each frame's ratio to its loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "ratio_reporter.h"

namespace {

// A little work per update, so neither loop can be optimised away.
class Spinner : public ql::Behaviour {
 public:
  float angle = 0;
  void update() override { angle += 0.5f; }
  void awake() override { bind("Tick", &Spinner::tick); }
  void tick() { angle = 0; }
  ql::Routine wait() { co_await ql::WaitForSeconds(1e9); }
};

// The reference: the same components, called through the same virtual function, by a plain loop.
void bareVirtualLoop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ql::Engine engine;
  engine.registerScene({0, "bench", [](ql::Scene&) {}});
  engine.loadSceneNow(0);
  std::vector<ql::Behaviour*> items;
  for (int i = 0; i < n; ++i) items.push_back(&engine.createObject("o").addComponent<Spinner>());
  for (auto _ : state) {
    for (ql::Behaviour* b : items) b->update();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(bareVirtualLoop)->Name("BM_BareVirtualLoop")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One whole engine frame with that many active components that update.
void engineFrameUpdates(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ql::Engine engine;
  engine.registerScene({0, "bench", [](ql::Scene&) {}});
  engine.loadSceneNow(0);
  for (int i = 0; i < n; ++i) engine.createObject("o").addComponent<Spinner>();
  engine.runFrame();
  for (auto _ : state) {
    engine.runFrame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(engineFrameUpdates)->Name("BM_EngineFrameUpdates")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// An empty frame with 1,000 delayed calls and 1,000 routines waiting, none of them due.
class Idle : public ql::Behaviour {
 public:
  void awake() override { bind("Tick", &Idle::tick); }
  void tick() {}
  ql::Routine wait() { co_await ql::WaitForSeconds(1e9); }
};

void BM_EngineFrameIdleWaits(benchmark::State& state) {
  ql::Engine engine;
  engine.registerScene({0, "bench", [](ql::Scene&) {}});
  engine.loadSceneNow(0);
  for (int i = 0; i < 1000; ++i) {
    auto& b = engine.createObject("o").addComponent<Idle>();
    b.invoke("Tick", 1e9);
    b.startRoutine(b.wait());
  }
  engine.runFrame();
  engine.runFrame();
  for (auto _ : state) {
    engine.runFrame();
  }
  state.counters["pending_invokes"] = static_cast<double>(engine.pendingInvokeCount());
  state.counters["live_routines"] = static_cast<double>(engine.liveRoutineCount());
}
BENCHMARK(BM_EngineFrameIdleWaits)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qlbench::runBenchmarks(argc, argv, [](const qlbench::RatioReporter& r) {
    for (const char* n : {"10000", "100000"}) {
      const auto frame = r.time(std::string("BM_EngineFrameUpdates/") + n);
      const auto bare = r.time(std::string("BM_BareVirtualLoop/") + n);
      if (frame && bare)
        std::printf("%s updating components: frame %.1f us, bare loop %.1f us, ratio %.2f (goal <= 1.5)\n", n, *frame,
                    *bare, *frame / *bare);
    }
  });
}
