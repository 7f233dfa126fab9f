// AES over whole 16-byte blocks, each block on its own (ECB), by the system's
// crypto: OpenSSL's block function on Linux, BCrypt on Windows.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace klumo::os {

// key: 16, 24 or 32 bytes; data: a multiple of 16 bytes (both checked by the
// caller). Fails only when the system cannot prepare the cipher.
Result<std::string> aesBlocks(std::string_view key, std::string_view data, bool encrypt);

}  // namespace klumo::os
