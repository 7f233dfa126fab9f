#include "os/net.h"

#include <arpa/inet.h>

#include "os/path_error.h"

namespace klumo::os {

int parseAddress(const std::string& text, uint8_t out[16]) {
  if (inet_pton(AF_INET, text.c_str(), out) == 1) return 4;
  if (inet_pton(AF_INET6, text.c_str(), out) == 1) return 16;
  return 0;
}

ProxySetting systemProxy(const std::string&) { return {}; }

std::string socketErrorText(long err) { return errnoText(static_cast<int>(err)); }

}  // namespace klumo::os
