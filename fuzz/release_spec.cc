// The lumo.yaml reader over any bytes: a record or an error, never a crash,
// a hang or unbounded memory (aliases and nesting are bounded).
#include "releasespec/release_spec.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto r = klumo::releasespec::readSpec(in);
  (void)r;
  return 0;
}
