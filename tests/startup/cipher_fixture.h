// Encryptions for tests about the wrong-pass-phrase message.
#pragma once

#include <stdexcept>
#include <string>

#include "startup/string_cipher.h"

using namespace quillon;

namespace startup_test {

// An encryption of text under phrase that wrongPhrase fails to decrypt. Salt and IV are random,
// and about one encryption in 256 decrypts under a wrong key to garbage that happens to end in a
// valid pad; a test of the wrong-phrase error takes one that the padding check rejects.
inline std::string encryptRejectedBy(const std::string& text, const std::string& phrase,
                                     const std::string& wrongPhrase) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string cipherText = StringCipher::Encrypt(text, phrase);
    try {
      StringCipher::Decrypt(cipherText, wrongPhrase);
    } catch (const CipherError&) {
      return cipherText;
    }
  }
  throw std::runtime_error("no encryption that the wrong pass phrase rejects");
}

}  // namespace startup_test
