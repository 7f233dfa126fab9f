// HMAC-SHA1 (RFC 2104) by the system's crypto: OpenSSL's plain SHA-1 on
// Linux, BCrypt on Windows. One object serves many MACs under the same key;
// the key's preparation is done once per key.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace klumo::os {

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

  struct State;  // the system's hash states

 private:
  std::unique_ptr<State> state_;
};

}  // namespace klumo::os
