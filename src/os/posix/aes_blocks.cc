// The AES block function itself rather than EVP: the first EVP cipher of a
// process builds the provider's whole cipher table (some 8 million
// instructions, a third of a command's start-up) for one key and a few
// blocks. The block functions are deprecated in OpenSSL 3 but stay.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "os/aes_blocks.h"

#include <openssl/aes.h>
#include <openssl/crypto.h>

namespace klumo::os {

Result<std::string> aesBlocks(std::string_view key, std::string_view data, bool encrypt) {
  constexpr size_t kBlock = 16;
  AES_KEY schedule;
  auto k = reinterpret_cast<const unsigned char*>(key.data());
  int bits = static_cast<int>(key.size() * 8);
  if ((encrypt ? AES_set_encrypt_key(k, bits, &schedule)
               : AES_set_decrypt_key(k, bits, &schedule)) != 0) {
    return newError("cannot prepare the AES cipher");
  }
  std::string out(data.size(), '\0');
  auto in = reinterpret_cast<const unsigned char*>(data.data());
  auto to = reinterpret_cast<unsigned char*>(out.data());
  for (size_t i = 0; i < data.size(); i += kBlock) {
    if (encrypt) {
      AES_encrypt(in + i, to + i, &schedule);
    } else {
      AES_decrypt(in + i, to + i, &schedule);
    }
  }
  // The schedule is the key in another form: wipe it.
  OPENSSL_cleanse(&schedule, sizeof schedule);
  return out;
}

}  // namespace klumo::os
