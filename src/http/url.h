// The parts of an absolute http(s) URL the client needs: the path both as
// sent (still percent-encoded) and decoded, and the query exactly as given.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace klumo::http {

struct Url {
  std::string scheme;       // "http" or "https", lower case
  std::string host;         // host name or address, with ":port" when the URL names one
  std::string path;         // decoded
  std::string rawPath;      // as written in the URL; empty means "/"
  std::string rawQuery;     // without the "?"; empty when there is none
  bool forceQuery = false;  // a "?" with nothing behind it

  // Parses an absolute URL, or a bare path ("/v1/evons"), which parses
  // but names no scheme or host, so sending it fails in the client. Fails
  // on a missing scheme or host otherwise, a bad percent-escape, or a
  // control character or space anywhere.
  static Result<Url> Parse(std::string_view text);

  // The URL that `ref` (absolute, scheme-relative, or relative) names when
  // read against this one, as a redirect's Location is read.
  Result<Url> ResolveReference(std::string_view ref) const;

  // The host name without port (brackets of an IPv6 address removed).
  std::string hostname() const;
  // scheme://host + rawPath (or "/") + "?" rawQuery when present.
  std::string String() const;
  // rawPath (or "/") + "?" rawQuery when present: the request target.
  std::string RequestURI() const;
  // Appends RequestURI() to `out`.
  void appendRequestURI(std::string& out) const;
};

// Percent-decodes `s`; fails on a "%" not followed by two hex digits.
Result<std::string> unescapePath(std::string_view s);

}  // namespace klumo::http
