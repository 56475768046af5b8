// StringCipher: salt and IV framing, key derivation and the Rijndael-256 CBC calls.
#include "startup/string_cipher.h"

#include <algorithm>

namespace EncryptStringSample {
namespace {

constexpr std::size_t kBytes = StringCipher::Keysize / 8;  // 32: salt, IV, key and block size

static_assert(kBytes == ql::Rijndael256::kBlockSize && kBytes == ql::Rijndael256::kKeySize);

ql::Bytes deriveKey(const std::string& passPhrase, std::span<const std::uint8_t> salt) {
  return ql::pbkdf2HmacSha1(passPhrase, salt, StringCipher::DerivationIterations, kBytes);
}

// Overwrites key material before its memory goes back to the allocator.
void wipe(ql::Bytes& bytes) {
  volatile std::uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
}

}  // namespace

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

ql::Bytes StringCipher::Generate256BitsOfRandomEntropy() {
  ql::Bytes bytes(kBytes);
  ql::cryptoRandom(bytes);
  return bytes;
}

std::string StringCipher::Encrypt(const std::string& plainText, const std::string& passPhrase) {
  const ql::Bytes salt = Generate256BitsOfRandomEntropy();
  const ql::Bytes iv = Generate256BitsOfRandomEntropy();
  ql::Bytes key = deriveKey(passPhrase, salt);
  const ql::Rijndael256 cipher(key);
  wipe(key);
  const ql::Bytes body = ql::cbcEncrypt(cipher, iv, ql::byteView(plainText));

  ql::Bytes payload;
  payload.reserve(salt.size() + iv.size() + body.size());
  payload.insert(payload.end(), salt.begin(), salt.end());
  payload.insert(payload.end(), iv.begin(), iv.end());
  payload.insert(payload.end(), body.begin(), body.end());
  return ql::base64Encode(payload);
}

std::string StringCipher::Decrypt(const std::string& cipherText, const std::string& passPhrase) {
  ql::Bytes payload;
  if (!ql::base64Decode(cipherText, payload)) throw CipherError(CipherErrorKind::NotBase64);
  // Salt and IV, plus at least one block: padding always fills one, so an empty body is as
  // short as a missing IV.
  if (payload.size() <= 2 * kBytes) throw CipherError(CipherErrorKind::TooShort);
  const std::span<const std::uint8_t> all(payload);
  const auto salt = all.subspan(0, kBytes);
  const auto iv = all.subspan(kBytes, kBytes);
  const auto body = all.subspan(2 * kBytes);
  if (body.size() % kBytes != 0) throw CipherError(CipherErrorKind::NotWholeBlocks);

  ql::Bytes key = deriveKey(passPhrase, salt);
  const ql::Rijndael256 cipher(key);
  wipe(key);
  ql::Bytes plain;
  switch (ql::cbcDecrypt(cipher, iv, body, plain)) {
    case ql::CbcStatus::Ok: break;
    case ql::CbcStatus::NotWholeBlocks: throw CipherError(CipherErrorKind::NotWholeBlocks);
    case ql::CbcStatus::BadPadding: throw CipherError(CipherErrorKind::BadPadding);
  }
  std::string text = ql::bytesToString(plain);
  wipe(plain);
  return text;
}

}  // namespace EncryptStringSample
