// Large buffers that are filled once and read through (a response body of
// many megabytes, a list of a hundred thousand records) cost the kernel one
// page fault per 4 KiB page touched; asking for huge pages for them cuts that
// by a factor of up to 512 where the system offers them on request.
#pragma once

#include <cstddef>
#include <memory>

namespace klumo {

// The size of a huge page on the systems that offer them on request.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Advises the system to back the whole 2 MiB pages inside [p, p + n) with
// huge pages. Only advice: it changes no contents, fails silently, and does
// nothing for small buffers or where the system has no such pages.
void adviseHugePages(void* p, std::size_t n);

// Room of `n` bytes, uninitialised, advised for huge pages. When it is large
// enough for them it starts on a huge page boundary, so that every whole
// huge page it fills can be one; the part after the last boundary stays in
// small pages, as do the parts outside the boundaries of advised room from
// operator new.
struct FreeHugePagesBuffer {
  bool aligned = false;  // from the aligned operator new rather than malloc
  void operator()(char* p) const;
};
using HugePagesBuffer = std::unique_ptr<char[], FreeHugePagesBuffer>;
HugePagesBuffer allocateForHugePages(std::size_t n);

}  // namespace klumo
