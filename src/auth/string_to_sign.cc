#include "auth/string_to_sign.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>

#include "base/base64.h"

namespace klumo::keltomac {

namespace {

constexpr std::string_view kMakerPrefix = "X-Kelto-";

// HMAC-SHA1 (RFC 2104) over SHA-1 digest contexts that already hold the
// padded key: they are made once per key and thread, and each MAC starts
// from copies of them. The usual HMAC object redoes its provider lookups and
// key set-up on every use, which costs more than a small request's MAC.
class KeyedHmac {
 public:
  static constexpr size_t kBlock = 64;

  KeyedHmac() : inner_(EVP_MD_CTX_new()), outer_(EVP_MD_CTX_new()), work_(EVP_MD_CTX_new()) {}
  ~KeyedHmac() {
    EVP_MD_CTX_free(inner_);
    EVP_MD_CTX_free(outer_);
    EVP_MD_CTX_free(work_);
    OPENSSL_cleanse(key_.data(), key_.size());
  }

  // Starts a MAC under `key`; feed it with update(), end it with final().
  void begin(std::string_view key) {
    if (!keyed_ || key != key_) setKey(key);
    EVP_MD_CTX_copy_ex(work_, inner_);
  }
  void update(std::string_view piece) { EVP_DigestUpdate(work_, piece.data(), piece.size()); }
  std::string final() {
    unsigned char inner[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(work_, inner, &len);
    EVP_MD_CTX_copy_ex(work_, outer_);
    EVP_DigestUpdate(work_, inner, len);
    unsigned char out[EVP_MAX_MD_SIZE];
    EVP_DigestFinal_ex(work_, out, &len);
    return std::string(reinterpret_cast<const char*>(out), len);
  }

 private:
  void setKey(std::string_view key) {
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

  std::string key_;
  bool keyed_ = false;
  EVP_MD_CTX* inner_;
  EVP_MD_CTX* outer_;
  EVP_MD_CTX* work_;
};

}  // namespace

bool bodyIsSigned(int64_t contentLength, bool hasBody, std::string_view contentType) {
  return contentLength != 0 && hasBody && !contentType.empty() && contentType != "application/octet-stream";
}

void writeStringToSign(const SignedParts& p, const std::function<void(std::string_view)>& write) {
  write(p.method);
  write(" ");
  write(p.path);
  if (!p.rawQuery.empty()) {
    write("?");
    write(p.rawQuery);
  }
  write("\nHost: ");
  write(p.host);
  if (!p.contentType.empty()) {
    write("\nContent-Type: ");
    write(p.contentType);
  }
  std::vector<std::pair<std::string_view, std::string_view>> maker;
  for (const auto& h : p.headers) {
    if (h.first.size() > kMakerPrefix.size() && h.first.substr(0, kMakerPrefix.size()) == kMakerPrefix) {
      maker.push_back(h);
    }
  }
  std::sort(maker.begin(), maker.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [name, value] : maker) {
    write("\n");
    write(name);
    write(": ");
    write(value);
  }
  write("\n\n");
  if (bodyIsSigned(p.contentLength, p.hasBody, p.contentType)) write(p.body);
}

std::string macOf(std::string_view secretKey, const SignedParts& parts) {
  thread_local KeyedHmac hmac;
  hmac.begin(secretKey);
  writeStringToSign(parts, [](std::string_view piece) { hmac.update(piece); });
  return hmac.final();
}

std::string authorizationValue(std::string_view accessKey, std::string_view mac) {
  return "Kelto " + std::string(accessKey) + ":" + base64UrlEncode(mac);
}

}  // namespace klumo::keltomac
