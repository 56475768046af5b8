// libFuzzer target: StringCipher::Decrypt on arbitrary text, and on arbitrary payloads.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/crypto.h"
#include "startup/string_cipher.h"

namespace {
constexpr const char* kPassPhrase = "Ql7mZr2wXc9TbH4k";
}

// The first byte picks the mode: text as given (exercises the Base64 reader), the remaining
// bytes wrapped in Base64 (reaches the length checks, key derivation and padding check), or a
// round trip of the remaining bytes that must give them back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      try {
        (void)StringCipher::Decrypt(rest, kPassPhrase);
      } catch (const CipherError&) {
      }
      break;
    case 1:
      try {
        (void)StringCipher::Decrypt(ql::base64Encode(ql::byteView(rest)), kPassPhrase);
      } catch (const CipherError&) {
      }
      break;
    default:
      if (StringCipher::Decrypt(StringCipher::Encrypt(rest, kPassPhrase), kPassPhrase) != rest) std::abort();
      break;
  }
  return 0;
}
