// The states are OpenSSL's plain SHA-1 contexts, not its provider-backed
// digest objects: the first provider lookup of a process builds OpenSSL's
// whole algorithm table, which costs more than a command's own work (about
// three million instructions and a few hundred kilobytes of memory), and the
// plain functions run the same assembly. They are deprecated in OpenSSL 3
// but stay; only this file calls them. Before any OpenSSL header:
#define OPENSSL_SUPPRESS_DEPRECATED
#include "os/keyed_hmac.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>

namespace klumo::os {

namespace {
constexpr size_t kBlock = SHA_CBLOCK;  // 64
}  // namespace

// SHA-1 states that already hold the padded key: made once per key, and
// each MAC starts from copies of them.
struct KeyedHmac::State {
  std::string key;
  bool keyed = false;
  SHA_CTX inner{};
  SHA_CTX outer{};
  SHA_CTX work{};

  ~State() {
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&work, sizeof work);
  }

  void setKey(std::string_view k) {
    OPENSSL_cleanse(key.data(), key.size());
    key.assign(k);
    unsigned char block[kBlock] = {};
    if (k.size() > kBlock) {
      SHA1(reinterpret_cast<const unsigned char*>(k.data()), k.size(), block);
    } else {
      std::copy(k.begin(), k.end(), block);
    }
    unsigned char pad[kBlock];
    for (size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x36;
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad, kBlock);
    for (size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad, kBlock);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(pad, sizeof pad);
    keyed = true;
  }
};

KeyedHmac::KeyedHmac() : state_(std::make_unique<State>()) {}
KeyedHmac::~KeyedHmac() = default;

void KeyedHmac::begin(std::string_view key) {
  if (!state_->keyed || key != state_->key) state_->setKey(key);
  state_->work = state_->inner;
}

void KeyedHmac::update(std::string_view piece) {
  SHA1_Update(&state_->work, piece.data(), piece.size());
}

std::string KeyedHmac::final() {
  unsigned char inner[SHA_DIGEST_LENGTH];
  SHA1_Final(inner, &state_->work);
  state_->work = state_->outer;
  SHA1_Update(&state_->work, inner, sizeof inner);
  unsigned char out[SHA_DIGEST_LENGTH];
  SHA1_Final(out, &state_->work);
  return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

}  // namespace klumo::os
