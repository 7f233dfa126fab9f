// Network addresses as the system's resolver library reads them.
#pragma once

#include <cstdint>
#include <string>

namespace klumo::os {

// The 4 (IPv4) or 16 (IPv6) bytes of a numeric address; 0 when text is not one.
int parseAddress(const std::string& text, uint8_t out[16]);

// The reason for a socket call's error number (as libcurl reports it), in
// the words of the POSIX system's strerror with a lower-case first letter
// ("connection refused"), on every system.
std::string socketErrorText(long err);

}  // namespace klumo::os
