// The registry credentials handed to the Engine with a push or pull, as the
// value of the X-Registry-Auth header: the JSON record
// {"auth","email","password","serveraddress","username"} in base64. The
// controller issues one token per scope; push and pull log in as different
// registry users.
#pragma once

#include <string>
#include <string_view>

namespace klumo::docker {

inline constexpr const char* kPushUser = "__KEVONCTL__";
inline constexpr const char* kPullUser = "__KEVONCTL_PULL__";

// Credentials of the push user.
std::string genDockerAuth(std::string_view token, std::string_view registryAddress);
// Credentials of the pull user.
std::string genDockerAuthForPull(std::string_view token, std::string_view registryAddress);

}  // namespace klumo::docker
