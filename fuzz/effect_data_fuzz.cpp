// libFuzzer target: arbitrary bytes as an effect data file. Anything unusable must end in
// EffectDataError naming file and field, never a crash, another exception or undefined
// behaviour; what is accepted must simulate without trouble.
#include <cstdint>
#include <string>

#include "platform/effects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    for (const ql::ParticleSettings& s : ql::readEffect(text, "fuzz.json")) {
      // Curves accepted must evaluate anywhere in a life.
      for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f}) {
        (void)s.sizeOverLife.evaluate(t);
        (void)s.colorOverLife.evaluate(t);
      }
    }
  } catch (const ql::EffectDataError&) {}
  return 0;
}
