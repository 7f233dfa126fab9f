// HTTP header sets keyed by canonical names ("Content-Type", "X-Kelto-Date"),
// each name holding its values in the order they were added.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace klumo::http {

// The first letter and every letter after a hyphen in upper case, all other
// letters in lower case. A name holding a space or another byte that cannot
// be part of a header name is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// Whether `name` is a valid header name: one or more token bytes.
bool validHeaderName(std::string_view name);
// Whether `value` may be sent as a header value: no control byte but the
// tab, so that no CR or LF can start a header (or a request) of its own.
bool validHeaderValue(std::string_view value);

// The values of one header name, in the order they were added. Nearly every
// name has one, and that one is held in place rather than in an array of
// its own.
class HeaderValues {
 public:
  bool empty() const { return n_ == 0; }
  size_t size() const { return n_; }
  const std::string* begin() const { return n_ <= 1 ? &one_ : many_.data(); }
  const std::string* end() const { return begin() + n_; }
  const std::string& front() const { return *begin(); }

  void clear();
  void push_back(std::string value);

  bool operator==(const HeaderValues& o) const;

 private:
  std::string one_;                // the value while there is one
  std::vector<std::string> many_;  // all of them once there are more
  size_t n_ = 0;
};

class Header {
 public:
  // Sorted by name. A request or response holds a handful of names, so one
  // contiguous array beats a tree: no node to allocate per name, and a
  // lookup touches one or two cache lines.
  using Entry = std::pair<std::string, HeaderValues>;
  using Entries = std::vector<Entry>;

  void Set(std::string_view name, std::string value);
  void Add(std::string_view name, std::string value);
  void Del(std::string_view name);
  // The first value, or empty.
  std::string Get(std::string_view name) const;
  // All values, in order; empty when the name is absent.
  std::vector<std::string> Values(std::string_view name) const;
  bool Has(std::string_view name) const;
  // The values of `name`, or nullptr when absent: a lookup without a copy.
  const HeaderValues* Find(std::string_view name) const;

  // Names as held (canonical), sorted byte-wise.
  Entries::const_iterator begin() const { return entries_.begin(); }
  Entries::const_iterator end() const { return entries_.end(); }
  bool empty() const { return entries_.empty(); }

  bool operator==(const Header&) const = default;

 private:
  // The entry of `name`, or end().
  Entries::const_iterator lookup(std::string_view name) const;
  // The values of `name`, an entry made when absent.
  HeaderValues& slot(std::string_view name);

  Entries entries_;
};

}  // namespace klumo::http
