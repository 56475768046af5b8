// Benchmark of the configuration cipher: CBC decryption of a 64 KiB document with our
// Rijndael-256 against libmcrypt's rijndael-256 on the same bytes, and the key derivation.
#include <mcrypt.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/crypto.h"
#include "ratio_reporter.h"

namespace {

constexpr std::size_t kDocumentSize = 64 * 1024;

struct Fixture {
  ql::Bytes key = ql::Bytes(32), iv = ql::Bytes(32), salt = ql::Bytes(32);
  ql::Bytes cipherText;  // our CBC/PKCS7 encryption of a 64 KiB document
  std::string plain;

  Fixture() {
    for (std::size_t i = 0; i < 32; ++i) {
      key[i] = static_cast<std::uint8_t>(i * 7 + 1);
      iv[i] = static_cast<std::uint8_t>(i * 13 + 5);
      salt[i] = static_cast<std::uint8_t>(i * 3 + 2);
    }
    const std::string line = "<IDs AdmobID=\"ca-app-pub-0000000000000000/0000000000\" Fill=\"1\"/>\n";
    while (plain.size() < kDocumentSize) plain += line;
    plain.resize(kDocumentSize);
    cipherText = ql::cbcEncrypt(ql::Rijndael256(key), iv, ql::byteView(plain));
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// Each measured call sets up the key and decrypts the whole document, as one Decrypt does.
void BM_Decrypt64K_Ours(benchmark::State& state) {
  const Fixture& f = fixture();
  ql::Bytes out;
  for (auto _ : state) {
    const ql::Rijndael256 cipher(f.key);
    if (ql::cbcDecrypt(cipher, f.iv, f.cipherText, out) != ql::CbcStatus::Ok) state.SkipWithError("decrypt failed");
    benchmark::DoNotOptimize(out.data());
  }
  if (ql::bytesToString(out) != f.plain) state.SkipWithError("wrong plain text");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.cipherText.size()));
}

void BM_Decrypt64K_Libmcrypt(benchmark::State& state) {
  const Fixture& f = fixture();
  char algo[] = "rijndael-256";
  char mode[] = "cbc";
  MCRYPT td = mcrypt_module_open(algo, nullptr, mode, nullptr);
  if (!td) {
    state.SkipWithError("libmcrypt has no rijndael-256");
    return;
  }
  ql::Bytes key = f.key, iv = f.iv;
  ql::Bytes work(f.cipherText.size());
  for (auto _ : state) {
    // mcrypt decrypts in place, so each pass starts from a fresh copy (ours allocates its output).
    std::memcpy(work.data(), f.cipherText.data(), work.size());
    mcrypt_generic_init(td, key.data(), 32, iv.data());
    mdecrypt_generic(td, work.data(), static_cast<int>(work.size()));
    mcrypt_generic_deinit(td);
    benchmark::DoNotOptimize(work.data());
  }
  if (std::memcmp(work.data(), f.plain.data(), f.plain.size()) != 0) state.SkipWithError("wrong plain text");
  mcrypt_module_close(td);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.cipherText.size()));
}

// PBKDF2-HMAC-SHA1 at the cipher's 1000 iterations: paid once per Encrypt or Decrypt.
void BM_KeyDerivation(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    ql::Bytes k = ql::pbkdf2HmacSha1("Ql7mZr2wXc9TbH4k", f.salt, 1000, 32);
    benchmark::DoNotOptimize(k.data());
  }
}

BENCHMARK(BM_Decrypt64K_Ours);
BENCHMARK(BM_Decrypt64K_Libmcrypt);
BENCHMARK(BM_KeyDerivation);

}  // namespace

int main(int argc, char** argv) {
  return qlbench::runBenchmarks(argc, argv, [](const qlbench::RatioReporter& reporter) {
    const auto ours = reporter.time("BM_Decrypt64K_Ours");
    const auto ref = reporter.time("BM_Decrypt64K_Libmcrypt");
    if (ours && ref)
      std::printf("64 KiB CBC decrypt: ours %.1f us, libmcrypt %.1f us, ratio (libmcrypt / ours) %.2f (goal >= 1.0)\n",
                  *ours / 1000.0, *ref / 1000.0, *ref / *ours);
    if (const auto kdf = reporter.time("BM_KeyDerivation"))
      std::printf("key derivation (PBKDF2-HMAC-SHA1, 1000 iterations): %.1f us\n", *kdf / 1000.0);
  });
}
