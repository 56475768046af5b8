// libFuzzer target: the configuration cipher's decryption (what StringCipher::Decrypt runs) on
// arbitrary text and arbitrary payloads.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/crypto.h"

namespace {
constexpr const char* kPassPhrase = "Ql7mZr2wXc9TbH4k";
}

// The first byte picks the mode: text as given (exercises the Base64 reader), the remaining
// bytes wrapped in Base64 (reaches the length checks, key derivation and padding check), or a
// round trip of the remaining bytes that must give them back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string plain;
  switch (data[0] % 3) {
    case 0: (void)ql::decryptPayload(rest, kPassPhrase, plain); break;
    case 1:
      if (ql::decryptPayload(ql::base64Encode(ql::byteView(rest)), kPassPhrase, plain) != ql::PayloadStatus::Ok &&
          !plain.empty())
        std::abort();  // a failed decryption must not leave plain text behind
      break;
    default: {
      ql::Bytes salt(ql::kPayloadSaltSize), iv(ql::kPayloadIvSize);
      ql::cryptoRandom(salt);
      ql::cryptoRandom(iv);
      const std::string text = ql::encryptPayload(rest, kPassPhrase, salt, iv);
      if (ql::decryptPayload(text, kPassPhrase, plain) != ql::PayloadStatus::Ok || plain != rest) std::abort();
      break;
    }
  }
  return 0;
}
