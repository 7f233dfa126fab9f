#include "os/huge_pages.h"

#include <cstdlib>
#include <new>

namespace klumo {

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
  void* p = ::operator new (rounded, std::align_val_t{kHugePage});
  adviseHugePages(p, rounded);
  return HugePagesBuffer(static_cast<char*>(p), FreeHugePagesBuffer{true});
}

void FreeHugePagesBuffer::operator()(char* p) const {
  if (aligned) {
    ::operator delete (p, std::align_val_t{kHugePage});
  } else {
    std::free(p);
  }
}

}  // namespace klumo
