// Reading the Engine's JSON records, which leave members out freely.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace lumod::runtime {

// The string member `key` of `j`; empty when it is missing or not a string.
inline std::string stringMember(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace lumod::runtime
