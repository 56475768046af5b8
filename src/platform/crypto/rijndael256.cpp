// Rijndael-256/256 (256-bit block and key): key schedule and table-driven block functions.
#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/crypto.h"

namespace ql {
namespace {

// ---------------------------------------------------------------------------------------------
// Tables, built at compile time from the field arithmetic so no magic numbers need checking.
//
// A state column is held as one 32-bit word with row 0 in the low byte. Each Te table entry is
// the MixColumns column contributed by one S-box output in one row, so a round is four lookups
// and four XORs per column.

constexpr std::uint8_t xtime(std::uint8_t x) {
  return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

constexpr std::uint8_t gmul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return r;
}

constexpr std::uint8_t ginverse(std::uint8_t x) {
  if (x == 0) return 0;
  // x^254 is the inverse in GF(2^8).
  std::uint8_t result = 1, base = x;
  unsigned e = 254;
  while (e) {
    if (e & 1) result = gmul(result, base);
    base = gmul(base, base);
    e >>= 1;
  }
  return result;
}

constexpr std::uint8_t rotl8(std::uint8_t x, int n) { return static_cast<std::uint8_t>((x << n) | (x >> (8 - n))); }

constexpr std::array<std::uint8_t, 256> makeSbox() {
  std::array<std::uint8_t, 256> s{};
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t b = ginverse(static_cast<std::uint8_t>(i));
    s[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63);
  }
  return s;
}

constexpr std::array<std::uint8_t, 256> kSbox = makeSbox();

constexpr std::array<std::uint8_t, 256> makeInvSbox() {
  std::array<std::uint8_t, 256> inv{};
  for (int i = 0; i < 256; ++i) inv[kSbox[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(i);
  return inv;
}

constexpr std::array<std::uint8_t, 256> kInvSbox = makeInvSbox();

constexpr std::uint32_t pack(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return static_cast<std::uint32_t>(b0) | (static_cast<std::uint32_t>(b1) << 8) |
         (static_cast<std::uint32_t>(b2) << 16) | (static_cast<std::uint32_t>(b3) << 24);
}

constexpr std::uint32_t rotl32(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

using Table = std::array<std::uint32_t, 256>;

// Row-0 contributions: MixColumns column (2, 1, 1, 3) times S(x); InvMixColumns (14, 9, 13, 11)
// times InvS(x). Rows 1 to 3 are the same column rotated by one byte per row.
constexpr Table makeTe(int row) {
  Table t{};
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t s = kSbox[static_cast<std::size_t>(i)];
    const std::uint32_t w = pack(gmul(s, 2), s, s, gmul(s, 3));
    t[static_cast<std::size_t>(i)] = row == 0 ? w : rotl32(w, 8 * row);
  }
  return t;
}

constexpr Table makeTd(int row) {
  Table t{};
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t s = kInvSbox[static_cast<std::size_t>(i)];
    const std::uint32_t w = pack(gmul(s, 14), gmul(s, 9), gmul(s, 13), gmul(s, 11));
    t[static_cast<std::size_t>(i)] = row == 0 ? w : rotl32(w, 8 * row);
  }
  return t;
}

alignas(64) constexpr Table kTe0 = makeTe(0);
alignas(64) constexpr Table kTe1 = makeTe(1);
alignas(64) constexpr Table kTe2 = makeTe(2);
alignas(64) constexpr Table kTe3 = makeTe(3);
alignas(64) constexpr Table kTd0 = makeTd(0);
alignas(64) constexpr Table kTd1 = makeTd(1);
alignas(64) constexpr Table kTd2 = makeTd(2);
alignas(64) constexpr Table kTd3 = makeTd(3);

static_assert(kSbox[0x00] == 0x63 && kSbox[0x53] == 0xed, "S-box");
static_assert(kInvSbox[0x63] == 0x00, "inverse S-box");

inline std::uint32_t load32(const std::uint8_t* p) { return pack(p[0], p[1], p[2], p[3]); }

inline void store32(std::uint8_t* p, std::uint32_t w) {
  p[0] = static_cast<std::uint8_t>(w);
  p[1] = static_cast<std::uint8_t>(w >> 8);
  p[2] = static_cast<std::uint8_t>(w >> 16);
  p[3] = static_cast<std::uint8_t>(w >> 24);
}

inline std::uint32_t b0(std::uint32_t w) { return w & 0xff; }
inline std::uint32_t b1(std::uint32_t w) { return (w >> 8) & 0xff; }
inline std::uint32_t b2(std::uint32_t w) { return (w >> 16) & 0xff; }
inline std::uint32_t b3(std::uint32_t w) { return w >> 24; }

inline std::uint32_t subWord(std::uint32_t w) { return pack(kSbox[b0(w)], kSbox[b1(w)], kSbox[b2(w)], kSbox[b3(w)]); }

// InvMixColumns of one round-key column: the Td tables include InvS, so feed them S(x).
inline std::uint32_t invMixColumn(std::uint32_t w) {
  return kTd0[kSbox[b0(w)]] ^ kTd1[kSbox[b1(w)]] ^ kTd2[kSbox[b2(w)]] ^ kTd3[kSbox[b3(w)]];
}

// With Nb = 8, ShiftRows moves rows 1, 2 and 3 left by 1, 3 and 4 columns (not 1, 2, 3 as in
// AES). Column j of the result takes row r from column j + C_r.
#define QL_ENC_COL(t, s, rk, j) \
  t[j] = kTe0[b0(s[j])] ^ kTe1[b1(s[((j) + 1) & 7])] ^ kTe2[b2(s[((j) + 3) & 7])] ^ kTe3[b3(s[((j) + 4) & 7])] ^ (rk)[j]
#define QL_ENC_ROUND(t, s, rk) \
  QL_ENC_COL(t, s, rk, 0);     \
  QL_ENC_COL(t, s, rk, 1);     \
  QL_ENC_COL(t, s, rk, 2);     \
  QL_ENC_COL(t, s, rk, 3);     \
  QL_ENC_COL(t, s, rk, 4);     \
  QL_ENC_COL(t, s, rk, 5);     \
  QL_ENC_COL(t, s, rk, 6);     \
  QL_ENC_COL(t, s, rk, 7)

#define QL_DEC_COL(t, s, rk, j) \
  t[j] = kTd0[b0(s[j])] ^ kTd1[b1(s[((j) + 7) & 7])] ^ kTd2[b2(s[((j) + 5) & 7])] ^ kTd3[b3(s[((j) + 4) & 7])] ^ (rk)[j]
#define QL_DEC_ROUND(t, s, rk) \
  QL_DEC_COL(t, s, rk, 0);     \
  QL_DEC_COL(t, s, rk, 1);     \
  QL_DEC_COL(t, s, rk, 2);     \
  QL_DEC_COL(t, s, rk, 3);     \
  QL_DEC_COL(t, s, rk, 4);     \
  QL_DEC_COL(t, s, rk, 5);     \
  QL_DEC_COL(t, s, rk, 6);     \
  QL_DEC_COL(t, s, rk, 7)

}  // namespace

Rijndael256::Rijndael256(std::span<const std::uint8_t> key) {
  if (key.size() != kKeySize) throw std::invalid_argument("Rijndael256 needs a 32-byte key");
  constexpr int nk = 8;
  for (int i = 0; i < nk; ++i) enc_[static_cast<std::size_t>(i)] = load32(key.data() + 4 * i);
  std::uint8_t rcon = 1;
  for (std::size_t i = nk; i < kWords; ++i) {
    std::uint32_t temp = enc_[i - 1];
    if (i % nk == 0) {
      // RotWord moves byte 1 to byte 0: a right rotation with row 0 in the low byte.
      temp = subWord((temp >> 8) | (temp << 24)) ^ rcon;
      rcon = xtime(rcon);
    } else if (i % nk == 4) {
      temp = subWord(temp);
    }
    enc_[i] = enc_[i - nk] ^ temp;
  }
  // Equivalent inverse cipher: round keys in reverse order, the inner ones through
  // InvMixColumns, so decryption has the same table-lookup shape as encryption.
  for (int r = 0; r <= kRounds; ++r) {
    for (int c = 0; c < 8; ++c) {
      const std::uint32_t w = enc_[static_cast<std::size_t>(8 * (kRounds - r) + c)];
      dec_[static_cast<std::size_t>(8 * r + c)] = (r == 0 || r == kRounds) ? w : invMixColumn(w);
    }
  }
}

Rijndael256::~Rijndael256() {
  // volatile stores so the wipe is not optimised away.
  volatile std::uint32_t* e = enc_.data();
  volatile std::uint32_t* d = dec_.data();
  for (std::size_t i = 0; i < kWords; ++i) {
    e[i] = 0;
    d[i] = 0;
  }
}

void Rijndael256::encryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  const std::uint32_t* rk = enc_.data();
  std::uint32_t s[8], t[8];
  for (int j = 0; j < 8; ++j) s[j] = load32(in + 4 * j) ^ rk[j];
  // Rounds 1 to 12 in pairs, ping-ponging between s and t; round 13 leaves its result in t.
  for (int r = 1; r < kRounds - 1; r += 2) {
    QL_ENC_ROUND(t, s, rk + 8 * r);
    QL_ENC_ROUND(s, t, rk + 8 * (r + 1));
  }
  QL_ENC_ROUND(t, s, rk + 8 * (kRounds - 1));
  rk += 8 * kRounds;
  for (int j = 0; j < 8; ++j) {
    const std::uint32_t w =
        pack(kSbox[b0(t[j])], kSbox[b1(t[(j + 1) & 7])], kSbox[b2(t[(j + 3) & 7])], kSbox[b3(t[(j + 4) & 7])]) ^ rk[j];
    store32(out + 4 * j, w);
  }
}

void Rijndael256::decryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  const std::uint32_t* rk = dec_.data();
  std::uint32_t s[8], t[8];
  for (int j = 0; j < 8; ++j) s[j] = load32(in + 4 * j) ^ rk[j];
  // Rounds 1 to 12 in pairs, ping-ponging between s and t; round 13 leaves its result in t.
  for (int r = 1; r < kRounds - 1; r += 2) {
    QL_DEC_ROUND(t, s, rk + 8 * r);
    QL_DEC_ROUND(s, t, rk + 8 * (r + 1));
  }
  QL_DEC_ROUND(t, s, rk + 8 * (kRounds - 1));
  rk += 8 * kRounds;
  for (int j = 0; j < 8; ++j) {
    const std::uint32_t w = pack(kInvSbox[b0(t[j])], kInvSbox[b1(t[(j + 7) & 7])], kInvSbox[b2(t[(j + 5) & 7])],
                                 kInvSbox[b3(t[(j + 4) & 7])]) ^
                            rk[j];
    store32(out + 4 * j, w);
  }
}

}  // namespace ql
