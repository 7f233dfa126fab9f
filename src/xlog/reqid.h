// Request ids made on the client: 16 URL-safe base64 characters over the
// process id (4 bytes, little-endian) and the wall clock in nanoseconds
// since 1970 (8 bytes, little-endian). Ids of one process share their first
// five characters and differ in the rest.
#pragma once

#include <functional>
#include <string>

namespace klumo::xlog {

std::string defaultGenReqId();

// The generator in use; tests may swap it.
extern std::function<std::string()> genReqId;

}  // namespace klumo::xlog
