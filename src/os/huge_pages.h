// Large buffers that are filled once and read through (the listing of a log
// search of a million records) cost the kernel one page fault per 4 KiB page
// touched; asking for huge pages for them cuts that by a factor of up to 512
// where the system offers them on request.
#pragma once

#include <cstddef>

namespace klumo {

// The size of a huge page on the systems that offer them on request.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Advises the system to back the whole 2 MiB pages inside [p, p + n) with
// huge pages. Only advice: it changes no contents, fails silently, and does
// nothing for small buffers or where the system has no such pages.
void adviseHugePages(void* p, std::size_t n);

}  // namespace klumo
