// Building the URLs of controller operations. Every path parameter (an evon
// name, a version, an id, a region) becomes exactly one path segment and every
// query value stays inside its own component, whatever bytes it holds: "/",
// "?", "%", "#", spaces, CR and LF are all percent-encoded.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace klumo::api {

// Letters, digits, "-", "_", "." and "~" stay; every other byte becomes "%"
// and two upper-case hexadecimal digits. A segment that is just "." or ".."
// has its dots encoded as well.
std::string escapeSegment(std::string_view s);

// As escapeSegment, except that a space becomes "+".
std::string escapeQueryComponent(std::string_view s);

// A query written as a form: key=value pairs joined by "&", keys and values
// escaped as query components, keys in ascending byte order. Every key
// added is written, also with an empty value.
class Query {
 public:
  Query& add(std::string key, std::string value);
  bool empty() const { return pairs_.empty(); }
  std::string encode() const;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace klumo::api
