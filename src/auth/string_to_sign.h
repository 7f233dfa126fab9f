// What a request's MAC covers, in the one order both ends write it: the
// client when it signs, the controller when it checks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace klumo::auth {

// The pieces of a request that are signed.
struct SignedParts {
  std::string_view method;
  std::string_view path;         // decoded: percent-escapes resolved
  std::string_view rawQuery;     // still encoded, without "?"; may be empty
  std::string_view host;         // host name, with ":port" when the URL names one
  std::string_view contentType;  // the first Content-Type value; may be empty
  // Every header as (canonical name, first value); only the X-Kelto- ones
  // are signed, and their order here does not matter.
  std::vector<std::pair<std::string_view, std::string_view>> headers;
  int64_t contentLength = 0;  // -1 when not declared
  bool hasBody = false;
  std::string_view body;  // read only when bodyIsSigned()
};

// Whether the body bytes are part of the string to sign: a declared length
// that is not 0 (undeclared counts as not 0), a body, a Content-Type, and
// that type not exactly "application/octet-stream".
bool bodyIsSigned(int64_t contentLength, bool hasBody, std::string_view contentType);

// Hands the string to sign to `write` in pieces, in order; the whole string
// is never built.
void writeStringToSign(const SignedParts& parts,
                       const std::function<void(std::string_view)>& write);

// HMAC-SHA1 over the string to sign under `secretKey`: 20 bytes.
std::string macOf(std::string_view secretKey, const SignedParts& parts);

// "Kelto " + accessKey + ":" + the MAC in URL-safe base64 (28 characters).
std::string authorizationValue(std::string_view accessKey, std::string_view mac);

}  // namespace klumo::auth
