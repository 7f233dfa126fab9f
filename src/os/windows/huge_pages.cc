#include "os/huge_pages.h"

namespace klumo {

// Windows gives large pages only to processes holding the lock-memory
// privilege, and only at allocation: there is nothing to advise.
void adviseHugePages(void* /*p*/, std::size_t /*n*/) {}

}  // namespace klumo
