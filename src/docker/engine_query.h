// Query strings and paths of Engine requests, encoded as the Engine's URL
// parser reads them back: values never spill into other keys or the path.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace klumo::docker {

// key=value pairs joined by "&", keys in ascending order, each part
// query-escaped (letters, digits, "-", "_", ".", "~" kept, space as "+",
// every other byte as %XX).
std::string encodeQuery(std::vector<std::pair<std::string, std::string>> values);

// A request path with every byte that cannot stand in a path as %XX; "/" and
// ":" (registry ports, digests) are kept.
std::string escapePath(std::string_view path);

}  // namespace klumo::docker
