// A PNG that is small on disk and huge in memory: a w x h grey picture of zeros, its pixel data
// compressed by hand (fixed-Huffman deflate: runs of 258 zeros cost 13 bits), so the test makes
// a 16384 x 16384 picture in 1.7 MB without ever holding its 268 MB of raw rows.
#pragma once

#include <cstdint>
#include <string>

namespace ql::test {

namespace detail {

inline std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline void putBig32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

inline void chunk(std::string& png, const char* type, const std::string& data) {
  putBig32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  putBig32(png, crc32(body));
}

// Deflate bits, least significant first; Huffman codes go in most significant bit first.
struct BitWriter {
  std::string out;
  std::uint32_t acc = 0;
  int n = 0;
  void bits(std::uint32_t v, int count) {
    for (int i = 0; i < count; ++i) {
      acc |= ((v >> i) & 1u) << n;
      if (++n == 8) flush();
    }
  }
  void code(std::uint32_t v, int count) {
    for (int i = count - 1; i >= 0; --i) bits((v >> i) & 1u, 1);
  }
  void flush() {
    out.push_back(static_cast<char>(acc));
    acc = 0;
    n = 0;
  }
};

}  // namespace detail

inline std::string zeroPng(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t raw = static_cast<std::uint64_t>(height) * (width + 1);  // a filter byte a row
  detail::BitWriter w;
  w.bits(1, 1);     // the last block
  w.bits(1, 2);     // fixed Huffman codes
  w.code(0x30, 8);  // literal 0
  std::uint64_t left = raw - 1;
  for (; left >= 258; left -= 258) {
    w.code(0xC5, 8);  // length 258 (code 285)
    w.code(0, 5);     // distance 1
  }
  for (; left > 0; --left) w.code(0x30, 8);
  w.code(0, 7);  // end of block
  if (w.n) w.flush();
  std::string z = "\x78\x01" + w.out;
  const std::uint32_t adler = static_cast<std::uint32_t>(raw % 65521) << 16 | 1u;  // all zeros
  detail::putBig32(z, adler);
  std::string ihdr;
  detail::putBig32(ihdr, width);
  detail::putBig32(ihdr, height);
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  detail::chunk(png, "IHDR", ihdr);
  detail::chunk(png, "IDAT", z);
  detail::chunk(png, "IEND", "");
  return png;
}

}  // namespace ql::test
