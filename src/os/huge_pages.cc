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
  // Only the huge pages that the `n` bytes fill are advised: the first touch
  // of a huge page makes all of it resident, so a last one that is mostly
  // unused would cost up to 2 MiB for nothing. The aligned operator new is
  // the one aligned allocation that every C++ runtime has.
  void* p = ::operator new (n, std::align_val_t{kHugePage});
  adviseHugePages(p, n);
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
