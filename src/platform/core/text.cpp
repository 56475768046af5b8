// decodeUtf8: bytes to valid UTF-8 with U+FFFD for each ill-formed subpart.
#include "platform/text.h"

#include <cstddef>

namespace ql {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length a lead byte announces (0: never a lead) and the range its second byte must fall
// in, which rules out overlong forms, surrogates and values above U+10FFFF.
struct Lead {
  int length;
  unsigned char low, high;
};

Lead lead(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}
}  // namespace

std::string decodeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const Lead l = lead(b);
    if (l.length == 1) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (l.length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Take continuation bytes while they fit; a sequence cut short is one replacement for the
    // bytes taken, and decoding goes on at the byte that did not fit.
    std::size_t taken = 1;
    while (taken < static_cast<std::size_t>(l.length) && i + taken < n) {
      const auto c = static_cast<unsigned char>(bytes[i + taken]);
      const bool fits = taken == 1 ? (c >= l.low && c <= l.high) : (c >= 0x80 && c <= 0xBF);
      if (!fits) break;
      ++taken;
    }
    if (taken == static_cast<std::size_t>(l.length)) out.append(bytes.substr(i, taken));
    else out += kReplacement;
    i += taken;
  }
  return out;
}

}  // namespace ql
