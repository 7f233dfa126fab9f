#include "http/url.h"

#include <array>
#include <vector>

#include "text/quote.h"

namespace klumo::http {

namespace {

Error parseError(std::string_view text, const std::string& reason) {
  return newError("parse " + text::quote(text) + ": " + reason);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What a byte may be in a URL: nothing of a control character, a space or
// DEL anywhere; a host name holds letters, digits and a few signs only.
enum : unsigned char { kBadInUrl = 1, kHostByte = 2 };

constexpr std::array<unsigned char, 256> kUrlBytes = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kBadInUrl;
  t[' '] = kBadInUrl;
  t[0x7f] = kBadInUrl;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kHostByte;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kHostByte;
  for (int c = '0'; c <= '9'; ++c) t[c] = kHostByte;
  for (unsigned char c : std::string_view("-._:[]")) t[c] = kHostByte;
  return t;
}();

unsigned char urlByte(char c) { return kUrlBytes[static_cast<unsigned char>(c)]; }

bool isSchemeByte(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (first) return false;
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Resolves "." and ".." segments of an absolute path, keeping a trailing
// slash the way a browser does.
std::string removeDotSegments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t start = 1;  // path begins with "/"
  bool trailingSlash = false;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(start, end - start);
    bool last = end == path.size();
    if (seg == ".") {
      trailingSlash = last;
    } else if (seg == "..") {
      if (!out.empty()) out.pop_back();
      trailingSlash = last;
    } else {
      out.push_back(seg);
      trailingSlash = false;
    }
    start = end + 1;
  }
  std::string result;
  for (auto seg : out) {
    result += '/';
    result += seg;
  }
  if (trailingSlash || result.empty()) result += '/';
  return result;
}

}  // namespace

Result<std::string> unescapePath(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      // The run up to the next escape, in one piece.
      size_t end = std::min(s.find('%', i), s.size());
      out.append(s.substr(i, end - i));
      i = end - 1;
      continue;
    }
    int hi = i + 1 < s.size() ? hexValue(s[i + 1]) : -1;
    int lo = i + 2 < s.size() ? hexValue(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) {
      return newError("invalid URL escape " +
                      text::quote(s.substr(i, std::min<size_t>(3, s.size() - i))));
    }
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

Result<Url> Url::Parse(std::string_view text) {
  for (char c : text) {
    if (urlByte(c) != kBadInUrl) continue;
    if (c == ' ') return parseError(text, "invalid character \" \" in URL");
    return parseError(text, "net/url: invalid control character in URL");
  }
  if (text.substr(0, 1) == "/" && text.substr(0, 2) != "//") {
    // A path without scheme and host (what an empty controller address
    // leaves) is a reference the client cannot send; refusing it there names
    // the method and the URL, as every other send failure does.
    Url u;
    std::string_view rest = text.substr(0, text.find('#'));
    if (auto q = rest.find('?'); q != std::string_view::npos) {
      u.rawQuery = std::string(rest.substr(q + 1));
      u.forceQuery = u.rawQuery.empty();
      rest = rest.substr(0, q);
    }
    u.rawPath = std::string(rest);
    auto decoded = unescapePath(u.rawPath);
    if (decoded.err) return parseError(text, decoded.err.text());
    u.path = std::move(decoded.value);
    return u;
  }
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return parseError(text, "missing protocol scheme");
  for (size_t i = 0; i < colon; ++i) {
    if (!isSchemeByte(text[i], i == 0))
      return parseError(text, "first path segment in URL cannot contain colon");
  }
  Url u;
  u.scheme = std::string(text.substr(0, colon));
  for (char& c : u.scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string_view rest = text.substr(colon + 1);
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    u.rawQuery = std::string(rest.substr(q + 1));
    u.forceQuery = u.rawQuery.empty();
    rest = rest.substr(0, q);
  }
  if (rest.substr(0, 2) != "//") return parseError(text, "missing host");
  rest.remove_prefix(2);
  size_t slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  for (char c : host) {
    if (urlByte(c) != kHostByte) {
      return parseError(text,
                        "invalid character " + text::quote(std::string(1, c)) + " in host name");
    }
  }
  u.host = std::string(host);
  if (slash != std::string_view::npos) u.rawPath = std::string(rest.substr(slash));
  auto decoded = unescapePath(u.rawPath);
  if (decoded.err) return parseError(text, decoded.err.text());
  u.path = std::move(decoded.value);
  return u;
}

Result<Url> Url::ResolveReference(std::string_view ref) const {
  size_t colon = ref.find_first_of(":/?#");
  if (colon != std::string_view::npos && ref[colon] == ':' && colon > 0) return Parse(ref);
  if (ref.substr(0, 2) == "//") return Parse(scheme + ":" + std::string(ref));
  std::string_view refPath = ref.substr(0, ref.find_first_of("?#"));
  std::string afterPath(ref.substr(refPath.size()));
  std::string merged;
  if (refPath.empty()) {
    merged = rawPath;
    // Without a query of its own the reference keeps the base's.
    if (afterPath.empty() || afterPath[0] == '#') {
      if (!rawQuery.empty() || forceQuery) afterPath = "?" + rawQuery;
    }
    return Parse(scheme + "://" + host + merged + afterPath);
  }
  if (refPath[0] == '/') {
    merged = std::string(refPath);
  } else {
    std::string base = rawPath.empty() ? "/" : rawPath;
    merged = base.substr(0, base.rfind('/') + 1) + std::string(refPath);
  }
  return Parse(scheme + "://" + host + removeDotSegments(merged) + afterPath);
}

std::string Url::hostname() const {
  if (!host.empty() && host[0] == '[') {
    auto end = host.find(']');
    return host.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  auto colon = host.rfind(':');
  return colon == std::string::npos ? host : host.substr(0, colon);
}

std::string Url::String() const {
  std::string out = scheme.empty() && host.empty() ? rawPath : scheme + "://" + host + rawPath;
  if (!rawQuery.empty() || forceQuery) out += "?" + rawQuery;
  return out;
}

std::string Url::RequestURI() const {
  std::string out;
  appendRequestURI(out);
  return out;
}

void Url::appendRequestURI(std::string& out) const {
  out.append(rawPath.empty() ? std::string_view("/") : std::string_view(rawPath));
  if (!rawQuery.empty() || forceQuery) out.append("?").append(rawQuery);
}

}  // namespace klumo::http
