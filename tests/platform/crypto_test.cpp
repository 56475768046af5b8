// Tests of the cipher pieces: Rijndael-256 known answers, CBC/PKCS7, PBKDF2, Base64, and a
// cross-check against libmcrypt's independent rijndael-256.
#include <mcrypt.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/crypto.h"

namespace {

// Turns hex text into byte buffers and back, so that cipher results are compared as strings and a
// failure prints readable digits. The block tests drive ql::Rijndael256 directly; the CBC test
// gives one key, IV and plaintext to ql::cbcEncrypt and to the Mcrypt wrapper, then lets each side
// decrypt. Padding cases are built from single hand-made blocks, because cbcEncrypt produces only
// well-formed padding. The padding and Base64 tests also expect a failed decode to leave its
// output empty, while a key or IV of the wrong size must throw.
ql::Bytes hex(std::string_view h) {
  ql::Bytes out;
  // Stops before a lone last digit, so "2b7" gives just 0x2b; empty text gives an empty buffer.
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

std::string toHex(std::span<const std::uint8_t> b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    // High nibble first: 0x2b appends '2' and then 'b'. The byte is unsigned, so both indices stay
    // within 0 to 15.
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

struct BlockVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// The first is the worked example for Nb = Nk = 8 in the Rijndael submission; the second is
// the first variable-key vector for 256-bit block and key.
const BlockVector kBlockVectors[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe",
     "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8",
     "a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a"},
    {"8000000000000000000000000000000000000000000000000000000000000000",
     "0000000000000000000000000000000000000000000000000000000000000000",
     "e62abce069837b65309be4eda2c0e149fe56c07b7082d3287f592c4a4927a277"},
};

TEST(Rijndael256, KnownAnswersBothDirections) {
  for (const auto& v : kBlockVectors) {
    const ql::Rijndael256 cipher(hex(v.key));
    const ql::Bytes plain = hex(v.plain);
    std::uint8_t out[32];
    cipher.encryptBlock(plain.data(), out);
    EXPECT_EQ(toHex(out), v.cipher) << v.key;
    cipher.decryptBlock(out, out);  // in place
    EXPECT_EQ(toHex(out), v.plain) << v.key;
  }
}

TEST(Rijndael256, RejectsKeyOfWrongSize) {
  // Sixteen bytes would be a valid AES key and 33 is one byte too many; neither may be padded or
  // cut to fit.
  EXPECT_THROW(ql::Rijndael256(ql::Bytes(16)), std::invalid_argument);
  EXPECT_THROW(ql::Rijndael256(ql::Bytes(33)), std::invalid_argument);
}

// libmcrypt's rijndael-256 in CBC mode with PKCS7 added here: an implementation written
// independently of ours.
class Mcrypt {
 public:
  Mcrypt() {
    // The library takes its names as non-const char pointers, so they are writable arrays instead
    // of literals. Null directories select the default module paths.
    char algo[] = "rijndael-256";
    char mode[] = "cbc";
    td_ = mcrypt_module_open(algo, nullptr, mode, nullptr);
  }
  ~Mcrypt() {
    if (td_) mcrypt_module_close(td_);
  }
  bool ok() const { return td_ != nullptr; }

  // The arguments are copies because libmcrypt takes mutable pointers and works in place; the
  // caller's key, IV and data stay unchanged for the next comparison.
  ql::Bytes encrypt(ql::Bytes key, ql::Bytes iv, ql::Bytes data) {
    // The pad is 1 to 32 bytes and never zero: length 31 gets 1, length 32 gets 32, and length 100
    // gets 28 to make 128.
    const std::size_t pad = 32 - data.size() % 32;
    data.insert(data.end(), pad, static_cast<std::uint8_t>(pad));
    // Initialising for each call restarts the CBC chain from the given IV; otherwise it would
    // carry on from the previous message.
    EXPECT_EQ(mcrypt_generic_init(td_, key.data(), 32, iv.data()), 0);
    mcrypt_generic(td_, data.data(), static_cast<int>(data.size()));
    mcrypt_generic_deinit(td_);
    return data;
  }
  // The padding stays on the result, so callers compare only the leading plaintext bytes.
  ql::Bytes decryptRaw(ql::Bytes key, ql::Bytes iv, ql::Bytes data) {
    EXPECT_EQ(mcrypt_generic_init(td_, key.data(), 32, iv.data()), 0);
    mdecrypt_generic(td_, data.data(), static_cast<int>(data.size()));
    mcrypt_generic_deinit(td_);
    return data;
  }

 private:
  MCRYPT td_ = nullptr;
};

ql::Bytes randomBytes(std::mt19937& gen, std::size_t n) {
  ql::Bytes b(n);
  for (auto& c : b) c = static_cast<std::uint8_t>(gen());
  return b;
}

TEST(Rijndael256, CbcAgreesWithLibmcryptBothWays) {
  Mcrypt ref;
  ASSERT_TRUE(ref.ok()) << "libmcrypt has no rijndael-256";
  // A fixed seed makes a failing length come back with the same key, IV and data.
  std::mt19937 gen(20240611);
  // Lengths 0 to 100 cross the block boundaries at 32, 64 and 96 and need every pad length from 1
  // to 32.
  for (std::size_t len = 0; len <= 100; ++len) {
    const ql::Bytes key = randomBytes(gen, 32), iv = randomBytes(gen, 32), plain = randomBytes(gen, len);
    const ql::Rijndael256 cipher(key);

    const ql::Bytes ours = ql::cbcEncrypt(cipher, iv, plain);
    const ql::Bytes theirs = ref.encrypt(key, iv, plain);
    ASSERT_EQ(toHex(ours), toHex(theirs)) << "length " << len;

    ql::Bytes back;
    ASSERT_EQ(ql::cbcDecrypt(cipher, iv, theirs, back), ql::CbcStatus::Ok) << "length " << len;
    EXPECT_EQ(back, plain) << "length " << len;

    const ql::Bytes raw = ref.decryptRaw(key, iv, ours);
    EXPECT_EQ(ql::Bytes(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(len)), plain) << "length " << len;
  }
}

TEST(Cbc, PaddingIsAlwaysAddedAndFullyChecked) {
  const ql::Bytes key(32, 7), iv(32, 9);
  const ql::Rijndael256 cipher(key);
  EXPECT_EQ(ql::cbcEncrypt(cipher, iv, ql::Bytes(32, 1)).size(), 64u);
  EXPECT_EQ(ql::cbcEncrypt(cipher, iv, ql::Bytes{}).size(), 32u);

  // Raw last blocks: build a plain block, encrypt it without padding, and see whether the
  // decryption accepts it as padded.
  struct Case {
    const char* what;
    ql::Bytes last;
    bool ok;
    std::size_t plainSize;
  };
  // The count and the value of the pad bytes are separate, so they can disagree: block(1, 33) ends
  // in a single byte that claims 33.
  auto block = [](std::size_t pad, std::uint8_t fill) {
    ql::Bytes b(32, 0x41);
    for (std::size_t i = 32 - pad; i < 32; ++i) b[i] = fill;
    return b;
  };
  ql::Bytes firstPadByteWrong = block(5, 5);
  // Index 27 is 32 - 5. The last byte still says 5, so a check that reads only the last byte would
  // accept this block.
  firstPadByteWrong[27] = 4;  // only the first of five pad bytes differs
  ql::Bytes fullBlock = block(32, 32);
  const Case cases[] = {
      {"one pad byte", block(1, 1), true, 31},
      {"five pad bytes", block(5, 5), true, 27},
      {"a whole block of padding", fullBlock, true, 0},
      {"zero pad value", block(1, 0), false, 0},
      {"pad value above the block", block(1, 33), false, 0},
      {"first pad byte wrong", firstPadByteWrong, false, 0},
  };
  for (const auto& c : cases) {
    ql::Bytes enc(32);
    ql::Bytes x = c.last;
    // This is the XOR that CBC applies to its first block, so cbcDecrypt recovers exactly c.last
    // before it looks at the padding.
    for (int i = 0; i < 32; ++i) x[static_cast<std::size_t>(i)] ^= iv[static_cast<std::size_t>(i)];
    cipher.encryptBlock(x.data(), enc.data());
    // Starts non-empty, so the check for an empty result proves that a rejected block clears it.
    ql::Bytes out{1, 2, 3};
    const auto status = ql::cbcDecrypt(cipher, iv, enc, out);
    EXPECT_EQ(status == ql::CbcStatus::Ok, c.ok) << c.what;
    if (c.ok) EXPECT_EQ(out.size(), c.plainSize) << c.what;
    else EXPECT_TRUE(out.empty()) << c.what;
  }
}

TEST(Cbc, RejectsPartialBlocks) {
  const ql::Rijndael256 cipher(ql::Bytes(32, 1));
  const ql::Bytes iv(32, 0);
  ql::Bytes out;
  // Zero is in the list because encryption yields at least one block, even for empty input.
  for (std::size_t n : {0, 1, 31, 33, 63})
    EXPECT_EQ(ql::cbcDecrypt(cipher, iv, ql::Bytes(n), out), ql::CbcStatus::NotWholeBlocks) << n;
  EXPECT_THROW(ql::cbcEncrypt(cipher, ql::Bytes(16), ql::Bytes(3)), std::invalid_argument);
}

TEST(Pbkdf2, Rfc6070Vectors) {
  struct Vector {
    // Strings with explicit lengths can carry the zero bytes of the last vector; a plain C string
    // would end at the first one.
    std::string password, salt;
    int iterations;
    // SHA-1 yields 20 bytes per block, so 25 needs a second block cut to 5 bytes, and 16 cuts the
    // first.
    std::size_t length;
    const char* key;
  };
  const Vector vectors[] = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const auto& v : vectors)
    EXPECT_EQ(toHex(ql::pbkdf2HmacSha1(v.password, ql::byteView(v.salt), v.iterations, v.length)), v.key)
        << v.password << " " << v.iterations;
}

TEST(Base64, Rfc4648VectorsBothWays) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(ql::base64Encode(ql::byteView(plain)), coded);
    ql::Bytes out;
    ASSERT_TRUE(ql::base64Decode(coded, out)) << coded;
    EXPECT_EQ(ql::bytesToString(out), plain);
  }
}

TEST(Base64, AllByteValuesRoundTrip) {
  // 256 is 85 groups of three plus one byte, so the coded text also ends in a padded group.
  ql::Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  ql::Bytes back;
  ASSERT_TRUE(ql::base64Decode(ql::base64Encode(all), back));
  EXPECT_EQ(back, all);
}

TEST(Base64, StrictDecoding) {
  const std::pair<const char*, bool> cases[] = {
      {"Zm9v\nYmFy\r\n", true},                      // line breaks and a trailing newline are skipped
      {" Zm9v YmE= ", true},    {"Zm9vYmE", false},  // not a multiple of four
      {"Zm9v!mFy", false},                           // outside the alphabet
      {"Zm9vYmF-", false},                           // URL-safe alphabet is not this one
      {"Zg=a", false},                               // data after padding
      {"Zg==Zm9v", false},                           // a padded group must be the last
      {"Z===", false},                               // padding may not take the second place
      {"====", false},          {"Zg===", false},   {"<?xml version", false},  // a plain document handed to the decoder
  };
  for (const auto& [text, ok] : cases) {
    ql::Bytes out{9};
    EXPECT_EQ(ql::base64Decode(text, out), ok) << text;
    if (!ok) {
      EXPECT_TRUE(out.empty()) << text;
    }
  }
}

TEST(CryptoRandom, FillsAndDiffers) {
  ql::Bytes a(32), b(32);
  ql::cryptoRandom(a);
  ql::cryptoRandom(b);
  // For uniform output two 32-byte draws match with chance 2^-256, so this does not fail at
  // random. Buffers left unfilled would both stay zero and fail here.
  EXPECT_NE(a, b);
  EXPECT_NE(a, ql::Bytes(32));
}

}  // namespace
