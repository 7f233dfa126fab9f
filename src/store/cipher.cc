#include "store/cipher.h"

#include <openssl/evp.h>

#include <memory>

namespace klumo::shutil {

namespace {

constexpr size_t kBlock = 16;

const EVP_CIPHER* cipherFor(size_t keyLen) {
  switch (keyLen) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
  }
}

// Runs the block cipher over data, whose length is a multiple of the block
// size; padding is ours, so OpenSSL's own is switched off.
Result<std::string> crypt(std::string_view key, std::string_view data, bool enc) {
  const EVP_CIPHER* cipher = cipherFor(key.size());
  if (cipher == nullptr) {
    return newError("invalid store key size " + std::to_string(key.size()) +
                    ": the key must be 16, 24 or 32 bytes");
  }
  if (data.size() % kBlock != 0) return newError("Need a multiple of the blocksize 16");
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                       EVP_CIPHER_CTX_free);
  auto k = reinterpret_cast<const unsigned char*>(key.data());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, nullptr, enc ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    return newError("cannot prepare the AES cipher");
  }
  std::string out(data.size(), '\0');
  int n = 0;
  if (!data.empty() &&
      EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                       reinterpret_cast<const unsigned char*>(data.data()),
                       static_cast<int>(data.size())) != 1) {
    return newError("AES block operation failed");
  }
  out.resize(static_cast<size_t>(n));
  return out;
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

}  // namespace klumo::shutil
