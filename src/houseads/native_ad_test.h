// Placeholder of NativeAdTest, the native ad panel: only the shared state the start-up controller reads and writes, until the panel itself lands.
#pragma once

#include "platform/engine.h"
#include "platform/runtime.h"

class NativeAdTest : public ql::Behaviour {
 public:
  static ql::Instance<NativeAdTest> native_ins;  // the most recently created panel
  static bool native_Start;                      // native ads may start
  static bool NativeLoaded;                      // a native ad has loaded
  static bool nativeShowing;
  static bool IsPanelShowing;

  // The disable step; the start-up controller also calls it before it leaves its scene.
  void onDisable() override {}
  void showfbNative() {}
};
