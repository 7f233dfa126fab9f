// HMAC-SHA1 (RFC 2104) over SHA-1 states that already hold the padded key:
// they are made once per key, and each MAC starts from copies of them.
//
// The states are OpenSSL's plain SHA-1 contexts, not its provider-backed
// digest objects: the first provider lookup of a process builds OpenSSL's
// whole algorithm table, which costs more than a command's own work (about
// three million instructions and a few hundred kilobytes of memory), and the
// plain functions run the same assembly. They are deprecated in OpenSSL 3
// but stay; only keyed_hmac.cc calls them.
#pragma once

#include <openssl/sha.h>

#include <string>
#include <string_view>

namespace klumo::keltomac {

class KeyedHmac {
 public:
  KeyedHmac() = default;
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
  SHA_CTX inner_{};
  SHA_CTX outer_{};
  SHA_CTX work_{};
};

}  // namespace klumo::keltomac
