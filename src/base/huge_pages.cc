#include "base/huge_pages.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace klumo {

namespace {

// The size of a huge page on the systems that offer them on request.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

HugePagesBuffer allocateForHugePages(std::size_t n) {
  if (n < kHugePage) {
    void* p = std::malloc(n > 0 ? n : 1);
    if (p == nullptr) throw std::bad_alloc();
    return HugePagesBuffer(static_cast<char*>(p));
  }
  // Whole huge pages: the last one is advised too, and only the part of it
  // that is used is ever touched. The aligned operator new is the one
  // aligned allocation that every C++ runtime has.
  const std::size_t rounded = (n + kHugePage - 1) / kHugePage * kHugePage;
  void* p = ::operator new(rounded, std::align_val_t{kHugePage});
  adviseHugePages(p, rounded);
  return HugePagesBuffer(static_cast<char*>(p), FreeHugePagesBuffer{true});
}

void FreeHugePagesBuffer::operator()(char* p) const {
  if (aligned) {
    ::operator delete(p, std::align_val_t{kHugePage});
  } else {
    std::free(p);
  }
}

void adviseHugePages(void* p, std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = kHugePage;
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + n) & ~(kHuge - 1);
  if (last <= first) return;
  // Rounding to page boundaries needs the address as a number and back.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // NOLINT(performance-no-int-to-ptr)
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace klumo
