#include "http/header.h"

#include <algorithm>
#include <array>

namespace klumo::http {

namespace {

// The bytes of a header name (an HTTP token), by kind.
enum : unsigned char { kNotToken, kToken, kLower, kUpper };

constexpr std::array<unsigned char, 256> kByteKinds = [] {
  std::array<unsigned char, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = kToken;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kLower;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kUpper;
  for (unsigned char c : std::string_view("!#$%&'*+-.^_`|~")) t[c] = kToken;
  return t;
}();

unsigned char kindOf(char c) { return kByteKinds[static_cast<unsigned char>(c)]; }

// Whether CanonicalHeaderKey(name) == name, found without making a copy.
bool isCanonical(std::string_view name) {
  bool upper = true;
  for (char c : name) {
    unsigned char k = kindOf(c);
    if (k == kNotToken) return true;  // such a name is kept as it is
    if (k == (upper ? kLower : kUpper)) return false;
    upper = c == '-';
  }
  return true;
}

constexpr size_t kUsualNames = 8;

bool lessName(const Header::Entry& e, std::string_view name) { return e.first < name; }

}  // namespace

bool validHeaderName(std::string_view name) {
  return !name.empty() &&
         std::none_of(name.begin(), name.end(), [](char c) { return kindOf(c) == kNotToken; });
}

bool validHeaderValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7f;
  });
}

std::string CanonicalHeaderKey(std::string_view name) {
  std::string out(name);
  if (isCanonical(name)) return out;
  bool upper = true;
  for (char& c : out) {
    unsigned char k = kindOf(c);
    if (k == kNotToken) return std::string(name);
    if (upper && k == kLower) c = static_cast<char>(c - 'a' + 'A');
    if (!upper && k == kUpper) c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

Header::Entries::const_iterator Header::lookup(std::string_view name) const {
  std::string copy;
  if (!isCanonical(name)) name = copy = CanonicalHeaderKey(name);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name, lessName);
  return it != entries_.end() && it->first == name ? it : entries_.end();
}

void HeaderValues::clear() {
  one_.clear();
  many_.clear();
  n_ = 0;
}

void HeaderValues::push_back(std::string value) {
  if (n_ == 0) {
    one_ = std::move(value);
  } else {
    if (n_ == 1) many_.push_back(std::move(one_));
    many_.push_back(std::move(value));
  }
  ++n_;
}

bool HeaderValues::operator==(const HeaderValues& o) const {
  return std::equal(begin(), end(), o.begin(), o.end());
}

const HeaderValues* Header::Find(std::string_view name) const {
  auto it = lookup(name);
  return it == entries_.end() ? nullptr : &it->second;
}

HeaderValues& Header::slot(std::string_view name) {
  std::string copy;
  if (!isCanonical(name)) name = copy = CanonicalHeaderKey(name);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name, lessName);
  if (it != entries_.end() && it->first == name) return it->second;
  // Room for the usual handful of names at once, rather than growing (and
  // moving every entry) name by name.
  if (entries_.capacity() == 0) {
    entries_.reserve(kUsualNames);
    it = entries_.end();
  }
  return entries_.emplace(it, std::string(name), HeaderValues{})->second;
}

void Header::Set(std::string_view name, std::string value) {
  auto& values = slot(name);
  values.clear();
  values.push_back(std::move(value));
}

void Header::Add(std::string_view name, std::string value) {
  slot(name).push_back(std::move(value));
}

void Header::Del(std::string_view name) {
  if (auto it = lookup(name); it != entries_.end()) entries_.erase(it);
}

std::string Header::Get(std::string_view name) const {
  const auto* values = Find(name);
  return values == nullptr || values->empty() ? std::string() : values->front();
}

std::vector<std::string> Header::Values(std::string_view name) const {
  const auto* values = Find(name);
  return values == nullptr ? std::vector<std::string>{}
                           : std::vector<std::string>(values->begin(), values->end());
}

bool Header::Has(std::string_view name) const { return Find(name) != nullptr; }

}  // namespace klumo::http
