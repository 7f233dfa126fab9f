// Pieces of a request target as lumod routes and verifies them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumod::server {

struct Target {
  std::string rawPath;
  std::string rawQuery;  // without the '?'
  std::string path;      // rawPath with its percent-escapes resolved
  // rawPath split at '/', each segment decoded on its own, so an escaped
  // slash stays inside its segment. The leading empty segment is dropped.
  std::vector<std::string> segments;
  std::map<std::string, std::string> query;  // first value of each key, decoded
};

// Splits and decodes a request target; nothing when an escape is malformed
// (a '%' not followed by two hexadecimal digits).
std::optional<Target> parseTarget(const std::string& target);

}  // namespace lumod::server
