#include "lumod/url.h"

namespace lumod {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Resolves %XX escapes; in a query component '+' also stands for a space.
std::optional<std::string> unescape(const std::string& s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      int hi = i + 1 < s.size() ? hexValue(s[i + 1]) : -1;
      int lo = i + 2 < s.size() ? hexValue(s[i + 2]) : -1;
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<Target> parseTarget(const std::string& target) {
  Target t;
  auto q = target.find('?');
  t.rawPath = target.substr(0, q);
  if (q != std::string::npos) t.rawQuery = target.substr(q + 1);
  auto path = unescape(t.rawPath, false);
  if (!path) return std::nullopt;
  t.path = *path;

  size_t start = t.rawPath.empty() || t.rawPath[0] != '/' ? 0 : 1;
  while (start <= t.rawPath.size()) {
    auto end = t.rawPath.find('/', start);
    if (end == std::string::npos) end = t.rawPath.size();
    auto seg = unescape(t.rawPath.substr(start, end - start), false);
    if (!seg) return std::nullopt;
    t.segments.push_back(*seg);
    start = end + 1;
  }

  size_t pos = 0;
  while (pos < t.rawQuery.size()) {
    auto amp = t.rawQuery.find('&', pos);
    if (amp == std::string::npos) amp = t.rawQuery.size();
    std::string pair = t.rawQuery.substr(pos, amp - pos);
    pos = amp + 1;
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    auto key = unescape(pair.substr(0, eq), true);
    auto value = unescape(eq == std::string::npos ? "" : pair.substr(eq + 1), true);
    if (!key || !value) return std::nullopt;
    t.query.emplace(*key, *value);  // the first value of a key wins
  }
  return t;
}

}  // namespace lumod
