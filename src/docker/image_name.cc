#include "docker/image_name.h"

#include <cstddef>

namespace klumo::docker {

namespace {

bool isLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isAlnum(char c) { return isLowerAlnum(c) || (c >= 'A' && c <= 'Z'); }
bool isWord(char c) { return isAlnum(c) || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// alpha-numeric (separator alpha-numeric)*, where alpha-numeric is [a-z0-9]+
// and a separator is ".", "_", "__" or one or more "-".
bool isPathComponent(std::string_view s) {
  size_t i = 0;
  while (true) {
    size_t start = i;
    while (i < s.size() && isLowerAlnum(s[i])) ++i;
    if (i == start) return false;
    if (i == s.size()) return true;
    if (s[i] == '.') {
      ++i;
    } else if (s[i] == '_') {
      ++i;
      if (i < s.size() && s[i] == '_') ++i;
    } else if (s[i] == '-') {
      while (i < s.size() && s[i] == '-') ++i;
    } else {
      return false;
    }
  }
}

// [a-zA-Z0-9] or [a-zA-Z0-9][a-zA-Z0-9-]*[a-zA-Z0-9]
bool isDomainComponent(std::string_view s) {
  if (s.empty() || !isAlnum(s.front()) || !isAlnum(s.back())) return false;
  for (char c : s) {
    if (!isAlnum(c) && c != '-') return false;
  }
  return true;
}

// domain-component ("." domain-component)* [":" port]
bool isDomain(std::string_view s) {
  size_t colon = s.find(':');
  if (colon != std::string_view::npos) {
    std::string_view port = s.substr(colon + 1);
    if (port.empty()) return false;
    for (char c : port) {
      if (!isDigit(c)) return false;
    }
    s = s.substr(0, colon);
  }
  while (true) {
    size_t dot = s.find('.');
    if (!isDomainComponent(s.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    s = s.substr(dot + 1);
  }
}

// [\w][\w.-]{0,127}
bool isTag(std::string_view s) {
  if (s.empty() || s.size() > 128 || !isWord(s.front())) return false;
  for (char c : s) {
    if (!isWord(c) && c != '.' && c != '-') return false;
  }
  return true;
}

bool isName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  bool first = true;
  while (true) {
    size_t slash = name.find('/');
    std::string_view part = name.substr(0, slash);
    bool more = slash != std::string_view::npos;
    // Only a first part with more parts after it may be a registry domain.
    bool ok = isPathComponent(part) || (first && more && isDomain(part));
    if (!ok) return false;
    if (!more) return true;
    name = name.substr(slash + 1);
    first = false;
  }
}

}  // namespace

std::string stripImageName(std::string_view name) {
  size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return std::string(name);
  return std::string(name.substr(slash + 1));
}

bool isImageId(std::string_view name) {
  if (name.size() != 12) return false;
  for (char c : name) {
    if (!isLowerAlnum(c)) return false;
  }
  return true;
}

std::string lookupName(std::string_view name) {
  if (name.find(':') != std::string_view::npos) return std::string(name);
  return std::string(name) + ":latest";
}

RepoTag splitReference(std::string_view reference) {
  size_t colon = reference.rfind(':');
  size_t slash = reference.rfind('/');
  if (colon == std::string_view::npos || (slash != std::string_view::npos && colon < slash)) {
    return {std::string(reference), ""};
  }
  return {std::string(reference.substr(0, colon)), std::string(reference.substr(colon + 1))};
}

bool isValidReference(std::string_view reference) {
  RepoTag rt = splitReference(reference);
  if (rt.repository.size() != reference.size() && !isTag(rt.tag)) return false;
  return isName(rt.repository);
}

}  // namespace klumo::docker
