// The module order of src/CMakeLists.txt and the includes that break it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace klumo::testing {

struct ModuleOrder {
  std::vector<std::string> modules;       // lowest first
  std::vector<std::string> lumodModules;  // what lumod may include
};

// Reads the two lists from the text of src/CMakeLists.txt; a list that is
// missing comes back empty.
ModuleOrder readModuleOrder(const std::string& cmakeText);

// Every quoted include under `root`/src and `root`/lumod that the order
// forbids, and every folder of src that the order does not name, one line
// each ("src/api/a.cc: includes \"shell/env.h\" (api may not use shell)").
std::vector<std::string> includeViolations(const ModuleOrder& order,
                                           const std::filesystem::path& root);

}  // namespace klumo::testing
