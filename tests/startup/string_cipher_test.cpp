// Tests of StringCipher: round trips, the payload layout, wrong pass phrases and each bad-input
// class.
#include <string>

#include <gtest/gtest.h>

#include "platform/crypto.h"
#include "startup/string_cipher.h"

using namespace quillon;

namespace {

const std::string kPass = "Ql7mZr2wXc9TbH4k";

// A payload built from the pieces with a chosen salt and IV, as the maker's side would.
std::string payload(const std::string& plain, const std::string& pass, std::uint8_t saltByte, std::uint8_t ivByte) {
  const ql::Bytes salt(32, saltByte), iv(32, ivByte);
  const ql::Rijndael256 cipher(ql::pbkdf2HmacSha1(pass, salt, 1000, 32));
  const ql::Bytes body = ql::cbcEncrypt(cipher, iv, ql::byteView(plain));
  ql::Bytes all = salt;
  all.insert(all.end(), iv.begin(), iv.end());
  all.insert(all.end(), body.begin(), body.end());
  return ql::base64Encode(all);
}

ql::Bytes decoded(const std::string& text) {
  ql::Bytes out;
  EXPECT_TRUE(ql::base64Decode(text, out));
  return out;
}

TEST(StringCipher, RoundTripsTextOfEveryShape) {
  std::string document = "<?xml version=\"1.0\"?>\n<Root>\n";
  for (int i = 0; i < 500; ++i) document += "  <IDs n=\"" + std::to_string(i) + "\" name=\"Zeb\"/>\n";
  document += "</Root>\n";
  const std::string cases[] = {
      "",
      "a",
      std::string(31, 'x'),
      std::string(32, 'y'),  // a whole block: padding adds a block of its own
      std::string(33, 'z'),
      "Grüße, café, naïve — 日本語のテキスト, emoji 🎮🔫",
      std::string("nul\0inside", 10),
      document,
  };
  for (const auto& plain : cases) {
    const std::string text = StringCipher::Encrypt(plain, kPass);
    EXPECT_EQ(StringCipher::Decrypt(text, kPass), plain) << plain.substr(0, 40);
  }
}

TEST(StringCipher, DecryptedBytesThatAreNotUtf8ComeBackAsTextWithReplacements) {
  // A maker's file saved as Latin-1, and one cut inside a character.
  EXPECT_EQ(StringCipher::Decrypt(payload("<IDs n=\"caf\xE9\"/>", kPass, 1, 2), kPass), "<IDs n=\"caf\xEF\xBF\xBD\"/>");
  EXPECT_EQ(StringCipher::Decrypt(payload("end \xE2\x82", kPass, 3, 4), kPass), "end \xEF\xBF\xBD");
}

TEST(StringCipher, LayoutIsSaltIvThenWholeBlocks) {
  const std::string text = StringCipher::Encrypt("hello", kPass);
  const ql::Bytes raw = decoded(text);
  ASSERT_EQ(raw.size(), 96u);  // 32 salt + 32 IV + one padded block
  // Decrypting the body with the salt and IV taken from where the layout puts them.
  const ql::Bytes salt(raw.begin(), raw.begin() + 32), iv(raw.begin() + 32, raw.begin() + 64);
  const ql::Rijndael256 cipher(ql::pbkdf2HmacSha1(kPass, salt, StringCipher::DerivationIterations, 32));
  ql::Bytes plain;
  ASSERT_EQ(ql::cbcDecrypt(cipher, iv, std::span(raw).subspan(64), plain), ql::CbcStatus::Ok);
  EXPECT_EQ(ql::bytesToString(plain), "hello");
  // And the other way: a payload framed by hand decrypts.
  EXPECT_EQ(StringCipher::Decrypt(payload("framed by hand", kPass, 1, 2), kPass), "framed by hand");
}

TEST(StringCipher, TwoEncryptionsOfOneTextDiffer) {
  const std::string a = StringCipher::Encrypt("same text", kPass);
  const std::string b = StringCipher::Encrypt("same text", kPass);
  EXPECT_NE(a, b);
  const ql::Bytes ra = decoded(a), rb = decoded(b);
  EXPECT_NE(ql::Bytes(ra.begin(), ra.begin() + 32), ql::Bytes(rb.begin(), rb.begin() + 32)) << "salt reused";
  EXPECT_NE(ql::Bytes(ra.begin() + 32, ra.begin() + 64), ql::Bytes(rb.begin() + 32, rb.begin() + 64)) << "IV reused";
  EXPECT_EQ(StringCipher::Decrypt(a, kPass), StringCipher::Decrypt(b, kPass));
}

TEST(StringCipher, WrongPassPhraseFailsInsteadOfReturningGarbage) {
  // The full padding check lets a wrong key through only when the garbage happens to end in
  // valid padding (about 1 in 256), so nearly every try must fail.
  int failures = 0;
  const int tries = 64;
  for (int i = 0; i < tries; ++i) {
    const std::string text = payload("<Root><IDs a=\"1\"/></Root>", kPass, static_cast<std::uint8_t>(i), 7);
    try {
      const std::string wrong = StringCipher::Decrypt(text, "Ql7mZr2wXc9TbH4K");
      EXPECT_NE(wrong, "<Root><IDs a=\"1\"/></Root>");
    } catch (const CipherError& e) {
      EXPECT_EQ(e.kind(), CipherErrorKind::BadPadding);
      ++failures;
    }
  }
  EXPECT_GE(failures, tries - 2);
}

TEST(StringCipher, EachBadInputHasItsOwnError) {
  // A one-block message whose IV's last byte is flipped: the pad byte changes predictably.
  ql::Bytes damaged = decoded(payload("short", kPass, 3, 4));
  damaged[63] ^= 0xff;
  auto bytesOf = [](std::size_t n) { return ql::base64Encode(ql::Bytes(n, 0x5a)); };
  struct Case {
    const char* what;
    std::string text;
    CipherErrorKind kind;
    const char* message;
  };
  const Case cases[] = {
      {"plain XML", "<?xml version=\"1.0\"?><Root/>", CipherErrorKind::NotBase64, "not Base64"},
      {"Base64 with a stray character", payload("x", kPass, 1, 1) + "*", CipherErrorKind::NotBase64, "not Base64"},
      {"empty", "", CipherErrorKind::TooShort, "too short"},
      {"salt only", bytesOf(32), CipherErrorKind::TooShort, "too short"},
      {"63 bytes", bytesOf(63), CipherErrorKind::TooShort, "too short"},
      {"salt and IV, no body", bytesOf(64), CipherErrorKind::TooShort, "too short"},
      {"half a block", bytesOf(64 + 16), CipherErrorKind::NotWholeBlocks,
       "damaged text (not a whole number of cipher blocks)"},
      {"a block and a byte", bytesOf(64 + 33), CipherErrorKind::NotWholeBlocks,
       "damaged text (not a whole number of cipher blocks)"},
      {"damaged padding", ql::base64Encode(damaged), CipherErrorKind::BadPadding, "wrong pass phrase or damaged text"},
  };
  for (const auto& c : cases) {
    try {
      StringCipher::Decrypt(c.text, kPass);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const CipherError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.what;
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
}

TEST(StringCipher, ToleratesLineBreaksAroundTheText) {
  const std::string text = StringCipher::Encrypt("wrapped", kPass);
  std::string wrapped;
  for (std::size_t i = 0; i < text.size(); i += 76) wrapped += text.substr(i, 76) + "\r\n";
  EXPECT_EQ(StringCipher::Decrypt(wrapped, kPass), "wrapped");
}

TEST(StringCipher, RandomEntropyIs32FreshBytes) {
  const ql::Bytes a = StringCipher::Generate256BitsOfRandomEntropy();
  const ql::Bytes b = StringCipher::Generate256BitsOfRandomEntropy();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

}  // namespace
