// The Engine's progress stream through the display, fed in pieces whose
// sizes come from the input itself, as a socket would deliver it.
#include <cstdint>
#include <string_view>

#include "docker/progress_display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t step = data[0] % 64 + 1;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  klumo::StringWriter out;
  klumo::docker::ProgressDisplay display(out);
  for (size_t at = 0; at < in.size(); at += step) {
    if (display.feed(in.substr(at, step))) break;
  }
  (void)display.finish();
  return 0;
}
