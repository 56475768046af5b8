// Base64 (standard alphabet, '=' padding) with strict decoding.
#include <array>

#include "platform/crypto.h"

namespace ql {
namespace {

// Converts bytes to Base64 text and back, three bytes to four characters at a time. Encoding
// indexes this alphabet with 6-bit values; decoding uses a 256-entry table derived from it at
// compile time, so the two directions cannot drift apart. The decoder gathers characters into
// groups of four, and a failure clears the output before returning false.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The markers are negative to stay clear of the real digit values 0 to 63.
constexpr std::int8_t kInvalid = -1;
constexpr std::int8_t kSpace = -2;
constexpr std::int8_t kPad = -3;

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  t[' '] = t['\t'] = t['\r'] = t['\n'] = kSpace;
  t['='] = kPad;
  return t;
}

constexpr std::array<std::int8_t, 256> kDecode = makeDecodeTable();

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The first byte goes on top: 4D 61 6E becomes 0x4D616E, which splits into 19, 22, 5, 46, or
    // "TWFu".
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // One byte fills only two digits, the second padded with zero bits: 4D gives 19 and 16, so
    // "TQ==".
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

bool base64Decode(std::string_view text, Bytes& out) {
  out.clear();
  out.reserve(text.size() / 4 * 3);
  std::uint32_t quad[4];
  int have = 0;     // characters in the current group of four
  int padding = 0;  // '=' seen; after the first only '=' and white space may follow
  for (const char ch : text) {
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    const std::int8_t v = kDecode[static_cast<unsigned char>(ch)];
    if (v == kSpace) continue;
    if (v == kInvalid) {
      out.clear();
      return false;
    }
    if (v == kPad) {
      // "xx==" and "xxx=" only: padding may not start a group or take its second place.
      if (have < 2) {
        out.clear();
        return false;
      }
      ++padding;
      // Padding counts as zero bits, so the group can be assembled like a full one.
      quad[have++] = 0;
    } else {
      if (padding) {
        out.clear();
        return false;
      }
      quad[have++] = static_cast<std::uint32_t>(v);
    }
    if (have == 4) {
      const std::uint32_t w = (quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6) | quad[3];
      out.push_back(static_cast<std::uint8_t>(w >> 16));
      // Each '=' drops one byte from the end: "TQ==" yields just 4D, and a group with one '='
      // yields two bytes.
      if (padding < 2) out.push_back(static_cast<std::uint8_t>(w >> 8));
      if (padding < 1) out.push_back(static_cast<std::uint8_t>(w));
      have = 0;
      if (padding) padding = 3;  // nothing but white space may follow a padded group
    }
  }
  // An unfinished group such as "TQ" fails, while empty or all-space text succeeds with empty
  // output.
  if (have != 0) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace ql
