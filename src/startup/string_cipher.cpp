// StringCipher: the game's names over the platform's pass-phrase payload, with its errors.
#include "startup/string_cipher.h"

#include "platform/text.h"

namespace quillon {

namespace EncryptStringSample {

// One random generator size serves both salt and initialisation vector, so both platform sizes
// must equal Keysize / 8. Changing one constant alone stops the build here.
static_assert(StringCipher::Keysize / 8 == ql::Rijndael256::kBlockSize &&
              StringCipher::Keysize / 8 == ql::kPayloadSaltSize &&
              StringCipher::DerivationIterations == ql::kPayloadIterations);

// The base class carries the text and kind_ the cause, so callers need not compare messages.
CipherError::CipherError(CipherErrorKind kind) : std::runtime_error(message(kind)), kind_(kind) {}

const char* CipherError::message(CipherErrorKind kind) {
  switch (kind) {
    case CipherErrorKind::NotBase64: return "not Base64";
    case CipherErrorKind::TooShort: return "too short";
    case CipherErrorKind::NotWholeBlocks: return "damaged text (not a whole number of cipher blocks)";
    case CipherErrorKind::BadPadding: return "wrong pass phrase or damaged text";
  }
  return "cannot decrypt";
}

// Keysize counts bits, hence the division by 8.
ql::Bytes StringCipher::Generate256BitsOfRandomEntropy() {
  ql::Bytes bytes(Keysize / 8);
  ql::cryptoRandom(bytes);
  return bytes;
}

// Salt and vector are drawn anew per call, so the same text and pass phrase give a different
// result each time.
std::string StringCipher::Encrypt(const std::string& plainText, const std::string& passPhrase) {
  const ql::Bytes salt = Generate256BitsOfRandomEntropy();
  const ql::Bytes iv = Generate256BitsOfRandomEntropy();
  return ql::encryptPayload(plainText, passPhrase, salt, iv);
}

// Returns only on Ok; each other status becomes a CipherError, so a caller never receives partial
// text.
std::string StringCipher::Decrypt(const std::string& cipherText, const std::string& passPhrase) {
  std::string plain;
  switch (ql::decryptPayload(cipherText, passPhrase, plain)) {
    case ql::PayloadStatus::Ok: return ql::decodeUtf8(plain);  // text, whatever the bytes held
    case ql::PayloadStatus::NotBase64: throw CipherError(CipherErrorKind::NotBase64);
    case ql::PayloadStatus::TooShort: throw CipherError(CipherErrorKind::TooShort);
    case ql::PayloadStatus::NotWholeBlocks: throw CipherError(CipherErrorKind::NotWholeBlocks);
    case ql::PayloadStatus::BadPadding: throw CipherError(CipherErrorKind::BadPadding);
  }
  // Reached only by a status outside the cases above, which is reported as damaged text.
  throw CipherError(CipherErrorKind::BadPadding);
}

}  // namespace EncryptStringSample

}  // namespace quillon
