#include "os/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace klumo {

void adviseHugePages(void* p, std::size_t n) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = kHugePage;
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + n) & ~(kHuge - 1);
  if (last <= first) return;
  // Rounding to page boundaries needs the address as a number and back.
  void* start = reinterpret_cast<void*>(first);  // NOLINT(performance-no-int-to-ptr)
  madvise(start, last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace klumo
