// Animator controllers from arbitrary bytes: the reader accepts a document or throws its
// "SOURCE: field: problem" error, and never crashes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/animation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const ql::AnimatorController c = ql::parseAnimatorController(text, "fuzz.json");
    (void)c;
  } catch (const std::runtime_error&) {}
  return 0;
}
