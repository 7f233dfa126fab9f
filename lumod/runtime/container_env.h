// A release's environment as a container of one region gets it, and the
// bound that lets the container start: the system refuses to start a
// program whose environment is too large ("argument list too long").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "api/records.h"
#include "base/error.h"

namespace lumod::runtime {

// The most bytes of one KEY=VALUE (the system's limit on one string, its
// ending NUL left out) and of the whole environment (each string with its
// NUL and its pointer), half of the system's usual limit on arguments and
// environment together, so the image's own variables and arguments fit.
inline constexpr size_t kMaxEnvEntry = 128 * 1024 - 1;
inline constexpr size_t kMaxEnvTotal = 1024 * 1024;

// The release's variables for one region: the global ones, then the
// region's, a later key replacing an earlier one in its place.
klumo::Result<std::vector<std::string>> envFor(const klumo::api::EnvMap& env,
                                               const std::string& region);

// What the environment `vars` takes of the system's room, in bytes.
size_t envSize(const std::vector<std::string>& vars);

}  // namespace lumod::runtime
