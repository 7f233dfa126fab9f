/*
 * Flattens the variables of the global scope and of one region into KEY=VALUE strings, and
 * measures the room such a list takes. A scope without variables is simply passed over.
 */
#include "lumod/runtime/container_env.h"

#include <unordered_map>

namespace lumod::runtime {

klumo::Result<std::vector<std::string>> envFor(const klumo::api::EnvMap& env,
                                               const std::string& region) {
  std::vector<std::pair<std::string, std::string>> vars;
  std::unordered_map<std::string, size_t> index;  // key -> its place in vars
  std::vector<std::string> scopes{"global"};
  if (region != "global") scopes.push_back(region);
  for (const auto& scope : scopes) {
    auto it = env.find(scope);
    if (it == env.end()) continue;
    for (const auto& v : it->second) {
      // The Engine splits KEY=VALUE at the first '=': such a key would turn
      // into another variable.
      if (v.Key.find('=') != std::string::npos || v.Key.find('\0') != std::string::npos) {
        return klumo::newError("the variable name \"" + v.Key + "\" holds '=' or a NUL byte");
      }
      // emplace leaves a known key's index alone, so a later value lands in the old place: global
      // A=1, B=2 and region A=3, C=4 give A=3, B=2, C=4.
      auto [at, fresh] = index.emplace(v.Key, vars.size());
      if (fresh) {
        vars.emplace_back(v.Key, v.Value);
      } else {
        vars[at->second].second = v.Value;
      }
    }
  }
  std::vector<std::string> out;
  out.reserve(vars.size());
  for (const auto& [k, v] : vars) {
    std::string line = k;
    line += '=';
    line += v;
    out.push_back(std::move(line));
  }
  return out;
}

size_t envSize(const std::vector<std::string>& vars) {
  size_t n = 0;
  // Adds the ending NUL and one pointer: A=1 counts 3 + 1 + 8 = 12 bytes where pointers take 8.
  for (const auto& v : vars) n += v.size() + 1 + sizeof(char*);
  return n;
}

}  // namespace lumod::runtime
