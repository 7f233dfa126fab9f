// HMAC-SHA1 (RFC 2104) over SHA-1 digest contexts that already hold the
// padded key: they are made once per key, and each MAC starts from copies
// of them. The usual HMAC object redoes its provider lookups and key set-up
// on every use, which costs more than a small request's MAC.
#pragma once

#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace klumo::keltomac {

class KeyedHmac {
 public:
  KeyedHmac();
  ~KeyedHmac();
  KeyedHmac(const KeyedHmac&) = delete;
  KeyedHmac& operator=(const KeyedHmac&) = delete;

  // Starts a MAC under `key`; feed it with update(), end it with final().
  void begin(std::string_view key);
  void update(std::string_view piece);
  // The 20-byte MAC.
  std::string final();

 private:
  void setKey(std::string_view key);

  std::string key_;
  bool keyed_ = false;
  EVP_MD_CTX* inner_;
  EVP_MD_CTX* outer_;
  EVP_MD_CTX* work_;
};

}  // namespace klumo::keltomac
