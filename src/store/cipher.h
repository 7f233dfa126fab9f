// The store's file encryption: PKCS#7 padding to whole 16-byte blocks, then
// AES in ECB mode (each block on its own, no initialisation vector). The
// format is fixed by the files that existing installations have written.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace klumo::store {

// Appends N bytes of value N, N = 16 - len % 16 (1 to 16).
std::string pkcs7Pad(std::string_view data);

// Pads and encrypts data under key (16, 24 or 32 bytes: AES-128/192/256).
Result<std::string> encrypt(std::string_view key, std::string_view data);

// Decrypts whole blocks and drops the padding that the last byte announces.
// Data that is empty or whose padding is longer than the data is refused.
Result<std::string> decrypt(std::string_view key, std::string_view data);

}  // namespace klumo::store
