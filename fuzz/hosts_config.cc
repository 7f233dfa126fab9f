// The hosts-config file's decoding over any bytes.
#include <cstdint>
#include <string>

#include "shell/endpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  auto r = klumo::shell::decodeHostsConfig(in);
  (void)r;
  return 0;
}
