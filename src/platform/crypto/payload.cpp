// The pass-phrase payload: salt and IV framing, key derivation and the Rijndael-256 CBC calls.
#include "platform/crypto.h"

namespace ql {
namespace {

constexpr std::size_t kKeySize = Rijndael256::kKeySize;

// Overwrites secret bytes before their memory goes back to the allocator.
void wipe(std::uint8_t* p, std::size_t n) {
  volatile std::uint8_t* v = p;
  for (std::size_t i = 0; i < n; ++i) v[i] = 0;
}

// The key lives only as long as it takes to expand it into the cipher's round keys.
struct PayloadCipher {
  PayloadCipher(std::string_view passPhrase, std::span<const std::uint8_t> salt)
      : key(pbkdf2HmacSha1(passPhrase, salt, kPayloadIterations, kKeySize)), cipher(key) {
    wipe(key.data(), key.size());
  }
  Bytes key;
  Rijndael256 cipher;
};

}  // namespace

std::string encryptPayload(std::string_view plain, std::string_view passPhrase, std::span<const std::uint8_t> salt,
                           std::span<const std::uint8_t> iv) {
  if (salt.size() != kPayloadSaltSize || iv.size() != kPayloadIvSize)
    throw std::invalid_argument("the payload needs a 32-byte salt and a 32-byte IV");
  const PayloadCipher c(passPhrase, salt);
  const Bytes body = cbcEncrypt(c.cipher, iv, byteView(plain));
  Bytes all;
  all.reserve(salt.size() + iv.size() + body.size());
  all.insert(all.end(), salt.begin(), salt.end());
  all.insert(all.end(), iv.begin(), iv.end());
  all.insert(all.end(), body.begin(), body.end());
  return base64Encode(all);
}

PayloadStatus decryptPayload(std::string_view text, std::string_view passPhrase, std::string& plain) {
  plain.clear();
  Bytes all;
  if (!base64Decode(text, all)) return PayloadStatus::NotBase64;
  // Padding always fills at least one block, so an empty cipher text is as short as a missing IV.
  if (all.size() <= kPayloadSaltSize + kPayloadIvSize) return PayloadStatus::TooShort;
  const std::span<const std::uint8_t> view(all);
  const auto salt = view.first(kPayloadSaltSize);
  const auto iv = view.subspan(kPayloadSaltSize, kPayloadIvSize);
  const auto body = view.subspan(kPayloadSaltSize + kPayloadIvSize);
  if (body.size() % Rijndael256::kBlockSize != 0) return PayloadStatus::NotWholeBlocks;

  Bytes out;
  const PayloadCipher c(passPhrase, salt);
  switch (cbcDecrypt(c.cipher, iv, body, out)) {
    case CbcStatus::Ok: break;
    case CbcStatus::NotWholeBlocks: return PayloadStatus::NotWholeBlocks;
    case CbcStatus::BadPadding: return PayloadStatus::BadPadding;
  }
  plain = bytesToString(out);
  wipe(out.data(), out.size());
  return PayloadStatus::Ok;
}

}  // namespace ql
