// The engine fixture plus what the game's scenes expect around them: the input/UI/audio front
// end, fresh settings with URLs logged instead of launched, a fresh in-memory preference store
// (a fresh install), input reset, and an analytics recorder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace ql::test {

class FrontendTest : public EngineTest {
 protected:
  FrontendTest() {
    settings().clear();
    settings().set("open_urls", "log");
    prefs().close();
    prefs().open("");  // a fresh in-memory store: a fresh install
    Input::reset();
    frontend_ = std::make_unique<Frontend>(engine());
  }
  ~FrontendTest() override {
    frontend_.reset();
    Input::reset();
    settings().clear();
  }

  // Whether the named object is there and shown.
  bool visible(const std::string& name) {
    GameObject* o = engine().findIncludingInactive(name);
    return o && ui::isVisible(*o);
  }
  std::vector<std::string> firebase() { return recorder_->names(analytics::Sdk::Firebase); }

  analytics::ScopedRecorder recorder_;
  std::unique_ptr<Frontend> frontend_;
};

}  // namespace ql::test
