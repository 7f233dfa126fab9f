#include "api/url.h"

#include <algorithm>

namespace klumo::api {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

std::string escape(std::string_view s, bool spaceAsPlus) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

// "." and ".." would not stay a segment of their own: URL normalisation on
// the way (the HTTP library's included) removes them together with the
// segment before, steering the request to another endpoint. Their dots are
// encoded too, which keeps them where they are.
std::string escapeSegment(std::string_view s) {
  if (s == "." || s == "..") return s == "." ? "%2E" : "%2E%2E";
  return escape(s, false);
}

std::string escapeQueryComponent(std::string_view s) { return escape(s, true); }

Query& Query::add(std::string key, std::string value) {
  pairs_.emplace_back(std::move(key), std::move(value));
  return *this;
}

std::string Query::encode() const {
  auto sorted = pairs_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [k, v] : sorted) {
    if (!out.empty()) out += '&';
    out += escapeQueryComponent(k);
    out += '=';
    out += escapeQueryComponent(v);
  }
  return out;
}

}  // namespace klumo::api
