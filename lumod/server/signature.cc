/*
 * Checks a request's Authorization header by computing the MAC anew and comparing. piecesOf
 * gathers what is signed from the request and its parsed target, the MAC is made with the user's
 * secret key, and the Verdict carries either the signer or a reason.
 */
#include "lumod/server/signature.h"

#include <openssl/crypto.h>

#include "auth/string_to_sign.h"
#include "base/base64.h"

namespace lumod::server {
namespace {

constexpr std::string_view kScheme = "Kelto ";

klumo::auth::SignedParts piecesOf(const Incoming& in, const Target& target) {
  klumo::auth::SignedParts p;
  p.method = in.method;
  p.path = target.path;
  p.rawQuery = target.rawQuery;
  p.host = in.header("Host");
  p.contentType = in.header("Content-Type");
  for (const auto& [name, value] : in.headers) {
    bool seen = false;
    for (const auto& [n, v] : p.headers) seen = seen || n == name;
    if (!seen) p.headers.emplace_back(name, value);  // the first value of each name
  }
  // A received body was declared by its length (or chunks); an empty one is
  // the same as none.
  p.hasBody = !in.body.empty();
  // Counted from the bytes received, not taken from a Content-Length header.
  p.contentLength = static_cast<int64_t>(in.body.size());
  p.body = in.body;
  return p;
}

}  // namespace

Verdict verifySignature(const Incoming& in, const Target& target,
                        const std::map<std::string, std::string>& users) {
  std::string auth = in.header("Authorization");
  if (auth.empty()) return {false, "", "no Authorization header"};
  if (auth.compare(0, kScheme.size(), kScheme) != 0) return {false, "", "not a Kelto signature"};
  std::string rest = auth.substr(kScheme.size());
  // URL-safe base64 has no colon, so the last one ends the key: "a:b:MAC" gives the key "a:b". A
  // colon at 0 would mean an empty key.
  auto colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0) return {false, "", "malformed Kelto signature"};
  std::string ak = rest.substr(0, colon), mac = rest.substr(colon + 1);
  auto user = users.find(ak);
  if (user == users.end()) return {false, "", "unknown access key"};
  auto pieces = piecesOf(in, target);
  std::string want = klumo::base64UrlEncode(klumo::auth::macOf(user->second, pieces));
  // The sizes are compared first because CRYPTO_memcmp reads want.size() bytes from both.
  if (mac.size() != want.size() || CRYPTO_memcmp(mac.data(), want.data(), want.size()) != 0) {
    return {false, "", "signature mismatch for " + ak};
  }
  bool covered =
      klumo::auth::bodyIsSigned(pieces.contentLength, pieces.hasBody, pieces.contentType);
  return {true, ak, "", in.body.empty() || covered};
}

}  // namespace lumod::server
