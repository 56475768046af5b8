// PBKDF2-HMAC-SHA1 and the cryptographic random source, both from OpenSSL.
#include <climits>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/crypto.h"

namespace ql {

// Derives keys and fills buffers with random bytes through OpenSSL, turning its failure codes into
// exceptions. Both functions keep lengths within int, which OpenSSL's parameters use: key
// derivation rejects larger inputs, while the random source works in chunks.
Bytes pbkdf2HmacSha1(std::string_view passPhrase, std::span<const std::uint8_t> salt, int iterations,
                     std::size_t keyLength) {
  if (iterations < 1) throw std::invalid_argument("PBKDF2 needs at least one iteration");
  if (passPhrase.size() > INT_MAX || salt.size() > INT_MAX || keyLength > INT_MAX)
    throw std::invalid_argument("PBKDF2 input too long");
  Bytes key(keyLength);
  // A zero-length key is returned empty without calling OpenSSL, but only after the arguments have
  // been checked.
  if (keyLength == 0) return key;
  const int ok =
      PKCS5_PBKDF2_HMAC_SHA1(passPhrase.data(), static_cast<int>(passPhrase.size()), salt.data(),
                             static_cast<int>(salt.size()), iterations, static_cast<int>(keyLength), key.data());
  if (ok != 1) throw std::runtime_error("PBKDF2-HMAC-SHA1 failed");
  return key;
}

void cryptoRandom(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t chunk = std::min<std::size_t>(out.size() - done, INT_MAX);
    // On a throw, earlier chunks are already written, so the buffer must not be used.
    if (RAND_bytes(out.data() + done, static_cast<int>(chunk)) != 1)
      throw RandomSourceError("the cryptographic random source failed");
    done += chunk;
  }
}

}  // namespace ql
