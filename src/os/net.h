// Network addresses as the system's resolver library reads them.
#pragma once

#include <cstdint>
#include <string>

namespace klumo::os {

// The 4 (IPv4) or 16 (IPv6) bytes of a numeric address; 0 when text is not one.
int parseAddress(const std::string& text, uint8_t out[16]);

}  // namespace klumo::os
