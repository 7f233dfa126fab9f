#include "auth/keyed_hmac.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace klumo::keltomac {

namespace {
constexpr size_t kBlock = 64;  // SHA-1's block size
}  // namespace

KeyedHmac::KeyedHmac() : inner_(EVP_MD_CTX_new()), outer_(EVP_MD_CTX_new()), work_(EVP_MD_CTX_new()) {}

KeyedHmac::~KeyedHmac() {
  EVP_MD_CTX_free(inner_);
  EVP_MD_CTX_free(outer_);
  EVP_MD_CTX_free(work_);
  OPENSSL_cleanse(key_.data(), key_.size());
}

void KeyedHmac::begin(std::string_view key) {
  if (!keyed_ || key != key_) setKey(key);
  EVP_MD_CTX_copy_ex(work_, inner_);
}

void KeyedHmac::update(std::string_view piece) { EVP_DigestUpdate(work_, piece.data(), piece.size()); }

std::string KeyedHmac::final() {
  unsigned char inner[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(work_, inner, &len);
  EVP_MD_CTX_copy_ex(work_, outer_);
  EVP_DigestUpdate(work_, inner, len);
  unsigned char out[EVP_MAX_MD_SIZE];
  EVP_DigestFinal_ex(work_, out, &len);
  return std::string(reinterpret_cast<const char*>(out), len);
}

void KeyedHmac::setKey(std::string_view key) {
  static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  OPENSSL_cleanse(key_.data(), key_.size());
  key_.assign(key);
  unsigned char block[kBlock] = {};
  if (key.size() > kBlock) {
    unsigned int len = 0;
    EVP_Digest(key.data(), key.size(), block, &len, sha1, nullptr);
  } else {
    std::copy(key.begin(), key.end(), block);
  }
  unsigned char pad[kBlock];
  for (size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x36;
  EVP_DigestInit_ex(inner_, sha1, nullptr);
  EVP_DigestUpdate(inner_, pad, kBlock);
  for (size_t i = 0; i < kBlock; ++i) pad[i] = block[i] ^ 0x5c;
  EVP_DigestInit_ex(outer_, sha1, nullptr);
  EVP_DigestUpdate(outer_, pad, kBlock);
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(pad, sizeof pad);
  keyed_ = true;
}

}  // namespace klumo::keltomac
