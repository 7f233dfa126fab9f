#include "docker/engine_query.h"

#include <algorithm>
#include <cstring>

namespace klumo::docker {

namespace {

bool isUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

void appendHex(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

std::string queryEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (isUnreserved(c)) {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      appendHex(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

}  // namespace

std::string encodeQuery(std::vector<std::pair<std::string, std::string>> values) {
  std::stable_sort(values.begin(), values.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [k, v] : values) {
    if (!out.empty()) out.push_back('&');
    out += queryEscape(k) + "=" + queryEscape(v);
  }
  return out;
}

std::string escapePath(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (isUnreserved(c) || (c != 0 && std::strchr("/:@$&+,;=", c) != nullptr)) {
      out.push_back(c);
    } else {
      appendHex(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

}  // namespace klumo::docker
