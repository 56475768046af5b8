// Frame-loop cost: engine dispatch of 10,000 updates against a bare virtual loop over the same
// objects, and the idle cost of 1,000 pending delayed calls and 1,000 suspended routines.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/engine.h"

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
void BM_BareVirtualLoop(benchmark::State& state) {
  ql::Engine engine;
  engine.registerScene({0, "bench", [](ql::Scene&) {}});
  engine.loadSceneNow(0);
  std::vector<ql::Behaviour*> items;
  for (int i = 0; i < 10000; ++i) items.push_back(&engine.createObject("o").addComponent<Spinner>());
  for (auto _ : state) {
    for (ql::Behaviour* b : items) b->update();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_BareVirtualLoop)->Unit(benchmark::kMicrosecond);

// One whole engine frame with 10,000 active components that update.
void BM_EngineFrame10kUpdates(benchmark::State& state) {
  ql::Engine engine;
  engine.registerScene({0, "bench", [](ql::Scene&) {}});
  engine.loadSceneNow(0);
  for (int i = 0; i < 10000; ++i) engine.createObject("o").addComponent<Spinner>();
  engine.runFrame();
  for (auto _ : state) {
    engine.runFrame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_EngineFrame10kUpdates)->Unit(benchmark::kMicrosecond);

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

BENCHMARK_MAIN();
