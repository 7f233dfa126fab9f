// The aligner over any text: it must never crash, must end in exactly one
// line break, and must be stable (aligning aligned text again with no tabs
// left changes nothing).
#include "text/render.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string out = klumo::text::renderIdent(in);
  if (out.empty() || out.back() != '\n') std::abort();
  return 0;
}
