// Before any OpenSSL header: the plain SHA-1 functions are deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "auth/keyed_hmac.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace klumo::keltomac {

namespace {
constexpr size_t kBlock = SHA_CBLOCK;  // 64
}  // namespace

KeyedHmac::~KeyedHmac() {
  OPENSSL_cleanse(key_.data(), key_.size());
  OPENSSL_cleanse(&inner_, sizeof inner_);
  OPENSSL_cleanse(&outer_, sizeof outer_);
  OPENSSL_cleanse(&work_, sizeof work_);
}

void KeyedHmac::begin(std::string_view key) {
  if (!keyed_ || key != key_) setKey(key);
  work_ = inner_;
}

void KeyedHmac::update(std::string_view piece) { SHA1_Update(&work_, piece.data(), piece.size()); }

std::string KeyedHmac::final() {
  unsigned char inner[SHA_DIGEST_LENGTH];
  SHA1_Final(inner, &work_);
  work_ = outer_;
  SHA1_Update(&work_, inner, sizeof inner);
  unsigned char out[SHA_DIGEST_LENGTH];
  SHA1_Final(out, &work_);
  return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

void KeyedHmac::setKey(std::string_view key) {
  OPENSSL_cleanse(key_.data(), key_.size());
  key_.assign(key);
  unsigned char block[kBlock] = {};
  if (key.size() > kBlock) {
    SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), block);
  } else {
    std::copy(key.begin(), key.end(), block);
  }
  unsigned char pad[kBlock];
  for (size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x36;
  SHA1_Init(&inner_);
  SHA1_Update(&inner_, pad, kBlock);
  for (size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x5c;
  SHA1_Init(&outer_);
  SHA1_Update(&outer_, pad, kBlock);
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(pad, sizeof pad);
  keyed_ = true;
}

}  // namespace klumo::keltomac
