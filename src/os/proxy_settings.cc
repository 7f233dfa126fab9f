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
  for (std::string name : words(bypass, ";, \t")) {
    // "<local>" stands for the names without a dot; libcurl has no such
    // pattern, so the one such name every machine has stands for them.
    if (name == "<local>") name = "localhost";
    // "*.corp" is libcurl's ".corp"; a lone "*" stays "*".
    if (name.size() > 1 && name.compare(0, 2, "*.") == 0) name.erase(0, 1);
    if (!s.noProxy.empty()) s.noProxy += ',';
    s.noProxy += name;
  }
  return s;
}

}  // namespace klumo::os
