#include <string>
#include <string_view>
#include <vector>

#include "os/net.h"

namespace klumo::os {

namespace {

std::vector<std::string> words(std::string_view text, std::string_view separators) {
  std::vector<std::string> out;
  while (!text.empty()) {
    auto end = text.find_first_of(separators);
    std::string_view w = text.substr(0, end);
    if (!w.empty()) out.emplace_back(w);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// Windows reaches an HTTP proxy named without a port on port 80, where
// libcurl would take 1080.
std::string withPort(std::string proxy) {
  size_t host = proxy.find("://");
  if (host != std::string::npos && proxy.compare(0, host, "http") != 0) return proxy;
  host = host == std::string::npos ? 0 : host + 3;
  size_t bracket = proxy.rfind(']');  // an IPv6 address holds colons of its own
  if (proxy.find(':', bracket == std::string::npos || bracket < host ? host : bracket) ==
      std::string::npos) {
    proxy += ":80";
  }
  return proxy;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` against `pattern`, whose '*' stands for any run of characters.
bool wildcardMatch(std::string_view pattern, std::string_view text) {
  // The last '*' seen and where in `text` its run ends for now: on a
  // mismatch that run grows by one character.
  size_t star = std::string_view::npos, resume = 0, p = 0, t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && lowerAscii(pattern[p]) == lowerAscii(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

ProxySetting proxyFromSettings(const std::string& scheme, const std::string& proxies,
                               const std::string& bypass) {
  ProxySetting s;
  std::string generic;
  for (const std::string& entry : words(proxies, "; \t")) {
    auto eq = entry.find('=');
    if (eq == std::string::npos) {
      if (generic.empty()) generic = entry;
    } else if (entry.compare(0, eq, scheme) == 0 && s.proxy.empty()) {
      s.proxy = entry.substr(eq + 1);
    }
  }
  if (s.proxy.empty()) s.proxy = generic;
  if (s.proxy.empty()) return s;
  s.proxy = withPort(s.proxy);
  s.bypass = words(bypass, ";, \t");
  return s;
}

bool bypassesProxy(const ProxySetting& setting, const std::string& host) {
  for (const std::string& pattern : setting.bypass) {
    if (pattern == "<local>" ? host.find('.') == std::string::npos : wildcardMatch(pattern, host))
      return true;
  }
  return false;
}

}  // namespace klumo::os
