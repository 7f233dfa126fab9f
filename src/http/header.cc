#include "http/header.h"

namespace klumo::http {

namespace {

// Bytes that may appear in a header name (an HTTP token).
bool isTokenByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

// Whether CanonicalHeaderKey(name) == name, found without making a copy.
bool isCanonical(std::string_view name) {
  bool upper = true;
  for (unsigned char c : name) {
    if (!isTokenByte(c)) return true;  // such a name is kept as it is
    if (upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) return false;
    upper = c == '-';
  }
  return true;
}

}  // namespace

std::string CanonicalHeaderKey(std::string_view name) {
  for (unsigned char c : name) {
    if (!isTokenByte(c)) return std::string(name);
  }
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

Header::Map::const_iterator Header::find(std::string_view name) const {
  return isCanonical(name) ? m_.find(name) : m_.find(CanonicalHeaderKey(name));
}

std::vector<std::string>& Header::slot(std::string_view name) {
  if (!isCanonical(name)) return m_[CanonicalHeaderKey(name)];
  auto it = m_.lower_bound(name);
  if (it == m_.end() || it->first != name) it = m_.emplace_hint(it, std::string(name), std::vector<std::string>{});
  return it->second;
}

void Header::Set(std::string_view name, std::string value) {
  auto& values = slot(name);
  values.clear();
  values.push_back(std::move(value));
}

void Header::Add(std::string_view name, std::string value) { slot(name).push_back(std::move(value)); }

void Header::Del(std::string_view name) {
  if (auto it = find(name); it != m_.end()) m_.erase(it);
}

std::string Header::Get(std::string_view name) const {
  auto it = find(name);
  if (it == m_.end() || it->second.empty()) return std::string();
  return it->second.front();
}

std::vector<std::string> Header::Values(std::string_view name) const {
  auto it = find(name);
  return it == m_.end() ? std::vector<std::string>{} : it->second;
}

bool Header::Has(std::string_view name) const { return find(name) != m_.end(); }

}  // namespace klumo::http
