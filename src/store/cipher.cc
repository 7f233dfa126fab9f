#include "store/cipher.h"

// The AES block function itself rather than EVP: the first EVP cipher of a
// process builds the provider's whole cipher table (some 8 million
// instructions, a third of a command's start-up) for one key and a few
// blocks. The block functions are deprecated in OpenSSL 3 but stay.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/crypto.h>

namespace klumo::shutil {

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
  AES_KEY schedule;
  auto k = reinterpret_cast<const unsigned char*>(key.data());
  int bits = static_cast<int>(key.size() * 8);
  if ((enc ? AES_set_encrypt_key(k, bits, &schedule) : AES_set_decrypt_key(k, bits, &schedule)) !=
      0) {
    return newError("cannot prepare the AES cipher");
  }
  std::string out(data.size(), '\0');
  auto in = reinterpret_cast<const unsigned char*>(data.data());
  auto to = reinterpret_cast<unsigned char*>(out.data());
  for (size_t i = 0; i < data.size(); i += kBlock) {
    if (enc) {
      AES_encrypt(in + i, to + i, &schedule);
    } else {
      AES_decrypt(in + i, to + i, &schedule);
    }
  }
  // The schedule is the key in another form: wipe it.
  OPENSSL_cleanse(&schedule, sizeof schedule);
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
