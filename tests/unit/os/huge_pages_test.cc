#include "os/huge_pages.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace klumo {
namespace {

// Advice must never change what the buffer holds, whatever its size or
// alignment.
TEST(HugePages, AdviceKeepsContents) {
  for (std::size_t n : {std::size_t{0}, std::size_t{100}, std::size_t{8} << 20}) {
    std::vector<unsigned char> buf(n + 3);
    std::iota(buf.begin(), buf.end(), static_cast<unsigned char>(7));
    const std::vector<unsigned char> before = buf;
    adviseHugePages(buf.data() + 3, n);
    EXPECT_EQ(buf, before) << n;
  }
}

}  // namespace
}  // namespace klumo
