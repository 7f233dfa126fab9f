#include "lumod/server/url.h"

#include <algorithm>

#include "http/url.h"

namespace lumod::server {
namespace {

// Resolves %XX escapes; in a query component '+' also stands for a space
// (an escaped "%2B" stays a plus, since the pluses go before decoding).
std::optional<std::string> unescape(std::string s, bool plusIsSpace) {
  if (plusIsSpace) std::replace(s.begin(), s.end(), '+', ' ');
  auto decoded = klumo::http::unescapePath(s);
  if (decoded.err) return std::nullopt;
  return std::move(decoded.value);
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

}  // namespace lumod::server
