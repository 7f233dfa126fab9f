// The log search's time window text: any bytes give a time or an error.
#include "commands/log/humanize_time.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto r = klumo::commands::humanizeTime(in);
  (void)r;
  return 0;
}
