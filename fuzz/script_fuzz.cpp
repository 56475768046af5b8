// Fuzz target: arbitrary text as an input script; it either parses into steps with finite,
// non-negative times in run order or throws InputScriptError.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ql::InputScript script;
  try {
    script = ql::InputScript::parse(text, "fuzz.script");
  } catch (const ql::InputScriptError&) {
    return 0;
  }
  double last = 0;
  for (const ql::InputStep& step : script.steps()) {
    if (!std::isfinite(step.time) || step.time < last) __builtin_trap();
    if (step.action == ql::InputStep::Action::Wait && (!std::isfinite(step.seconds) || step.seconds < 0))
      __builtin_trap();
    if (!std::isfinite(step.value) || !std::isfinite(step.point.x) || !std::isfinite(step.point.y)) __builtin_trap();
    last = step.time;
  }
  return 0;
}
