// The module order of src/CMakeLists.txt, lumod's layer order of
// lumod/CMakeLists.txt, and the includes that break them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace klumo::testing {

struct ModuleOrder {
  std::vector<std::string> modules;       // lowest first
  std::vector<std::string> lumodModules;  // the modules of src that lumod may include
  std::vector<std::string> lumodLayers;   // lumod's folders, lowest first
};

// Reads the two module lists from the text of src/CMakeLists.txt and the
// layers from that of lumod/CMakeLists.txt; a list that is missing comes back
// empty.
ModuleOrder readModuleOrder(const std::string& srcCmakeText, const std::string& lumodCmakeText);

// Every quoted include under `root`/src and `root`/lumod that the order
// forbids, every folder of src and of lumod that the order does not name,
// and every header of lumod outside a layer (its top holds only the
// programs' entries), one line each
// ("src/api/a.cc: includes \"shell/env.h\" (api may not use shell)").
std::vector<std::string> includeViolations(const ModuleOrder& order,
                                           const std::filesystem::path& root);

}  // namespace klumo::testing
