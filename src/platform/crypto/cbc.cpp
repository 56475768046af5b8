// CBC mode with PKCS7 padding over Rijndael256.
#include <cstring>

#include "platform/crypto.h"

namespace ql {
namespace {

constexpr std::size_t kBlock = Rijndael256::kBlockSize;

void checkIv(std::span<const std::uint8_t> iv) {
  if (iv.size() != kBlock) throw std::invalid_argument("CBC needs a 32-byte initialisation vector");
}

}  // namespace

Bytes cbcEncrypt(const Rijndael256& cipher, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> plain) {
  checkIv(iv);
  // PKCS7 always adds 1 to 32 bytes, so a whole-block input gains a full block of padding.
  const std::size_t pad = kBlock - plain.size() % kBlock;
  Bytes out(plain.size() + pad);
  if (!plain.empty()) std::memcpy(out.data(), plain.data(), plain.size());
  std::memset(out.data() + plain.size(), static_cast<int>(pad), pad);

  const std::uint8_t* chain = iv.data();
  for (std::size_t off = 0; off < out.size(); off += kBlock) {
    std::uint8_t* block = out.data() + off;
    for (std::size_t i = 0; i < kBlock; ++i) block[i] ^= chain[i];
    cipher.encryptBlock(block, block);
    chain = block;
  }
  return out;
}

CbcStatus cbcDecrypt(const Rijndael256& cipher, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> data,
                     Bytes& out) {
  checkIv(iv);
  out.clear();
  if (data.empty() || data.size() % kBlock != 0) return CbcStatus::NotWholeBlocks;

  Bytes plain(data.size());
  const std::uint8_t* chain = iv.data();
  for (std::size_t off = 0; off < data.size(); off += kBlock) {
    std::uint8_t* block = plain.data() + off;
    cipher.decryptBlock(data.data() + off, block);
    for (std::size_t i = 0; i < kBlock; ++i) block[i] ^= chain[i];
    chain = data.data() + off;
  }

  // Every pad byte is checked, and without an early exit, so a wrong key is caught in all but
  // about one case in 2^8 and the check's timing does not depend on where it failed.
  const std::uint8_t* last = plain.data() + plain.size() - kBlock;
  const unsigned pad = last[kBlock - 1];
  unsigned bad = (pad == 0) | (pad > kBlock);
  for (unsigned i = 0; i < kBlock; ++i) {
    const unsigned inPad = (kBlock - i) <= pad;  // position i lies inside the padding
    bad |= inPad & (last[i] != pad);
  }
  if (bad) {
    std::memset(plain.data(), 0, plain.size());
    return CbcStatus::BadPadding;
  }
  plain.resize(plain.size() - pad);
  out = std::move(plain);
  return CbcStatus::Ok;
}

}  // namespace ql
