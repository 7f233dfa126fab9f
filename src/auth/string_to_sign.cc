#include "auth/string_to_sign.h"

#include <algorithm>

#include "base/base64.h"
#include "os/keyed_hmac.h"

namespace klumo::auth {

namespace {

constexpr std::string_view kMakerPrefix = "X-Kelto-";

}  // namespace

bool bodyIsSigned(int64_t contentLength, bool hasBody, std::string_view contentType) {
  return contentLength != 0 && hasBody && !contentType.empty() &&
         contentType != "application/octet-stream";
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
    if (h.first.size() > kMakerPrefix.size() &&
        h.first.substr(0, kMakerPrefix.size()) == kMakerPrefix) {
      maker.push_back(h);
    }
  }
  std::sort(maker.begin(), maker.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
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
  // One per thread: the key's digest states are reused by every MAC the
  // thread makes under the same key.
  thread_local os::KeyedHmac hmac;
  hmac.begin(secretKey);
  writeStringToSign(parts, [](std::string_view piece) { hmac.update(piece); });
  return hmac.final();
}

std::string authorizationValue(std::string_view accessKey, std::string_view mac) {
  return "Kelto " + std::string(accessKey) + ":" + base64UrlEncode(mac);
}

}  // namespace klumo::auth
