// A test fixture with a fresh engine on a virtual clock, static state reset and the log captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/runtime.h"

namespace ql::test {

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    resetAllStatics();
    random().seed(1234);
    auto clock = std::make_unique<VirtualClock>(1.0 / 60.0);
    clock_ = clock.get();
    engine_ = std::make_unique<Engine>(std::move(clock));
  }
  ~EngineTest() override {
    engine_.reset();
    resetAllStatics();
  }

  Engine& engine() { return *engine_; }
  VirtualClock& clock() { return *clock_; }
  CaptureSink& logs() { return *capture_; }
  // A scene 0 that does nothing, loaded at once, so objects have a home.
  Scene& emptyScene(int index = 0) {
    engine_->registerScene({index, "test", [](Scene&) {}});
    engine_->loadSceneNow(index);
    return *engine_->activeScene();
  }

  ScopedCapture capture_;
  VirtualClock* clock_ = nullptr;
  std::unique_ptr<Engine> engine_;
};

}  // namespace ql::test
