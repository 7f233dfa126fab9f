// HTTP header sets keyed by canonical names ("Content-Type", "X-Kelto-Date"),
// each name holding its values in the order they were added.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace klumo::http {

// The first letter and every letter after a hyphen in upper case, all other
// letters in lower case. A name holding a space or another byte that cannot
// be part of a header name is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

class Header {
 public:
  // Looked up by string_view too, so a name already in canonical form (the
  // usual case) costs no copy.
  using Map = std::map<std::string, std::vector<std::string>, std::less<>>;

  void Set(std::string_view name, std::string value);
  void Add(std::string_view name, std::string value);
  void Del(std::string_view name);
  // The first value, or empty.
  std::string Get(std::string_view name) const;
  // All values, in order; empty when the name is absent.
  std::vector<std::string> Values(std::string_view name) const;
  bool Has(std::string_view name) const;

  // Names as held (canonical), sorted byte-wise.
  const Map& map() const { return m_; }
  Map::const_iterator begin() const { return m_.begin(); }
  Map::const_iterator end() const { return m_.end(); }
  bool empty() const { return m_.empty(); }

  bool operator==(const Header&) const = default;

 private:
  Map::const_iterator find(std::string_view name) const;
  // The entry of `name`, made when absent.
  std::vector<std::string>& slot(std::string_view name);

  Map m_;
};

}  // namespace klumo::http
