#include "auth/string_to_sign.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <algorithm>

#include "base/base64.h"

namespace klumo::keltomac {

namespace {

constexpr std::string_view kMakerPrefix = "X-Kelto-";

// The HMAC implementation is looked up once; each MAC gets its own context.
EVP_MAC* hmac() {
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return mac;
}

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
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(hmac());
  char digest[] = "SHA1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                         OSSL_PARAM_construct_end()};
  EVP_MAC_init(ctx, reinterpret_cast<const unsigned char*>(secretKey.data()), secretKey.size(), params);
  writeStringToSign(parts, [ctx](std::string_view piece) {
    EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
  });
  unsigned char out[EVP_MAX_MD_SIZE];
  size_t len = 0;
  EVP_MAC_final(ctx, out, &len, sizeof out);
  EVP_MAC_CTX_free(ctx);
  return std::string(reinterpret_cast<const char*>(out), len);
}

std::string authorizationValue(std::string_view accessKey, std::string_view mac) {
  return "Kelto " + std::string(accessKey) + ":" + base64UrlEncode(mac);
}

}  // namespace klumo::keltomac
