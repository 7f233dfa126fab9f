#include "store/cipher.h"

#include "os/aes_blocks.h"

namespace klumo::store {

namespace {

constexpr size_t kBlock = 16;

// Runs the block cipher over data, whose length is a multiple of the block
// size; each block on its own (ECB), padding is the caller's.
Result<std::string> crypt(std::string_view key, std::string_view data, bool enc) {
  if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
    return newError("invalid store key size " + std::to_string(key.size()) +
                    ": the key must be 16, 24 or 32 bytes");
  }
  if (data.size() % kBlock != 0) return newError("Need a multiple of the blocksize 16");
  return os::aesBlocks(key, data, enc);
}

}  // namespace

std::string pkcs7Pad(std::string_view data) {
  size_t n = kBlock - data.size() % kBlock;
  std::string out(data);
  out.append(n, static_cast<char>(n));
  return out;
}

Result<std::string> encrypt(std::string_view key, std::string_view data) {
  return crypt(key, pkcs7Pad(data), true);
}

Result<std::string> decrypt(std::string_view key, std::string_view data) {
  auto plain = crypt(key, data, false);
  if (!plain.ok()) return plain.err;
  std::string& out = plain.value;
  // Only the length that the last byte announces is used, as the writers
  // of these files expect; it must stay inside the data.
  if (out.empty()) return newError("invalid padding: no data");
  size_t pad = static_cast<unsigned char>(out.back());
  if (pad > out.size()) return newError("invalid padding");
  out.resize(out.size() - pad);
  return out;
}

}  // namespace klumo::store
