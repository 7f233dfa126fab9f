// Bytes from the system's cryptographic random source: getrandom on Linux,
// BCryptGenRandom on Windows. For keys, never for anything guessable.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace klumo::os {

Result<std::string> randomBytes(std::size_t n);

}  // namespace klumo::os
