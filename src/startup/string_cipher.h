// StringCipher: the pass-phrase cipher of the configuration documents and encrypted text files.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/crypto.h"

namespace quillon {

namespace EncryptStringSample {

// Why a text could not be decrypted. Each kind has its own message (what()).
enum class CipherErrorKind {
  NotBase64,       // "not Base64"
  TooShort,        // "too short": salt and IV leave no cipher text
  NotWholeBlocks,  // "damaged text (not a whole number of cipher blocks)"
  BadPadding,      // "wrong pass phrase or damaged text"
};

class CipherError : public std::runtime_error {
 public:
  explicit CipherError(CipherErrorKind kind);
  CipherErrorKind kind() const { return kind_; }
  static const char* message(CipherErrorKind kind);

 private:
  CipherErrorKind kind_;
};

// The payload is Base64 of salt (32 bytes) | IV (32 bytes) | cipher text (whole 32-byte blocks):
// key = PBKDF2-HMAC-SHA1(passPhrase, salt, 1000 iterations, 32 bytes); Rijndael with 256-bit
// block and key in CBC mode with PKCS7 padding.
class StringCipher {
 public:
  static constexpr int Keysize = 256;  // bits, key and block
  static constexpr int DerivationIterations = 1000;

  // plainText is UTF-8; a fresh salt and IV make every call's result different.
  static std::string Encrypt(const std::string& plainText, const std::string& passPhrase);
  // Returns the plain text: the decrypted bytes decoded as UTF-8, each ill-formed part replaced
  // by U+FFFD. Throws CipherError on bad input.
  static std::string Decrypt(const std::string& cipherText, const std::string& passPhrase);
  static ql::Bytes Generate256BitsOfRandomEntropy();
};

}  // namespace EncryptStringSample

using EncryptStringSample::CipherError;
using EncryptStringSample::CipherErrorKind;
using EncryptStringSample::StringCipher;

}  // namespace quillon
