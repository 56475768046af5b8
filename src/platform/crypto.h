// Cryptography: Rijndael with 256-bit blocks and keys, CBC with PKCS7 padding, PBKDF2-HMAC-SHA1,
// strict Base64 and the cryptographic random source.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

using Bytes = std::vector<std::uint8_t>;

// Views a string's bytes (the cipher works on bytes; text is kept in std::string as UTF-8).
inline std::span<const std::uint8_t> byteView(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string bytesToString(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// ---------------------------------------------------------------------------------------------
// Rijndael with Nb = 8 (256-bit block) and Nk = 8 (256-bit key), 14 rounds. This is not AES:
// AES fixes the block at 128 bits, and the configuration files use the 256-bit block.

class Rijndael256 {
 public:
  static constexpr std::size_t kBlockSize = 32;
  static constexpr std::size_t kKeySize = 32;
  static constexpr int kRounds = 14;

  // Throws std::invalid_argument unless key holds exactly kKeySize bytes.
  explicit Rijndael256(std::span<const std::uint8_t> key);
  ~Rijndael256();                            // wipes the round keys
  Rijndael256(const Rijndael256&) = delete;  // one copy of the round keys, wiped at the end
  Rijndael256& operator=(const Rijndael256&) = delete;

  // in and out are kBlockSize bytes each; they may be the same buffer.
  void encryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
  void decryptBlock(const std::uint8_t* in, std::uint8_t* out) const;

 private:
  static constexpr std::size_t kWords = 8 * (kRounds + 1);
  std::array<std::uint32_t, kWords> enc_{};  // encryption round keys
  std::array<std::uint32_t, kWords> dec_{};  // equivalent-inverse-cipher round keys
};

// ---------------------------------------------------------------------------------------------
// CBC mode with PKCS7 padding over Rijndael256. iv is kBlockSize bytes (std::invalid_argument
// otherwise).

Bytes cbcEncrypt(const Rijndael256& cipher, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> plain);

enum class CbcStatus {
  Ok,
  NotWholeBlocks,  // empty, or not a multiple of the block size
  BadPadding,      // the last block does not end in valid PKCS7 padding (wrong key, damage)
};

// Decrypts into out (replaced). On an error out is left empty: no partial plain text escapes.
CbcStatus cbcDecrypt(const Rijndael256& cipher, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data,
                     Bytes& out);

// ---------------------------------------------------------------------------------------------
// PBKDF2 (RFC 2898) with HMAC-SHA1, through OpenSSL.

Bytes pbkdf2HmacSha1(std::string_view passPhrase, std::span<const std::uint8_t> salt, int iterations,
                     std::size_t keyLength);

// ---------------------------------------------------------------------------------------------
// Base64 with the standard alphabet and '=' padding.

std::string base64Encode(std::span<const std::uint8_t> bytes);
// Strict decoding: ASCII white space (space, tab, CR, LF) between characters is skipped, as
// text files and transfers add it; anything else outside the alphabet, a length that is not a
// multiple of 4, or '=' anywhere but the last one or two places makes it fail (false, out empty).
bool base64Decode(std::string_view text, Bytes& out);

// ---------------------------------------------------------------------------------------------
// The cryptographic random source (OpenSSL's RAND_bytes).

class RandomSourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Fills out; throws RandomSourceError when the source cannot deliver.
void cryptoRandom(std::span<std::uint8_t> out);

// ---------------------------------------------------------------------------------------------
// The pass-phrase payload every configuration document and encrypted text file uses:
// Base64 of salt (32 bytes) | IV (32 bytes) | cipher text (whole 32-byte blocks), where
// key = PBKDF2-HMAC-SHA1(pass phrase, salt, 1000 iterations, 32 bytes) and the cipher text is
// Rijndael256 CBC with PKCS7 padding of the plain bytes.

constexpr std::size_t kPayloadSaltSize = 32;
constexpr std::size_t kPayloadIvSize = 32;
constexpr int kPayloadIterations = 1000;

enum class PayloadStatus {
  Ok,
  NotBase64,
  TooShort,        // salt and IV leave no cipher text
  NotWholeBlocks,  // the cipher text is not a whole number of blocks
  BadPadding,      // wrong pass phrase or damaged text
};

// salt and iv are kPayloadSaltSize / kPayloadIvSize bytes (std::invalid_argument otherwise);
// callers draw them from cryptoRandom.
std::string encryptPayload(std::string_view plain, std::string_view passPhrase, std::span<const std::uint8_t> salt,
                           std::span<const std::uint8_t> iv);
// plain is replaced; it is left empty on any error.
PayloadStatus decryptPayload(std::string_view text, std::string_view passPhrase, std::string& plain);

}  // namespace ql
