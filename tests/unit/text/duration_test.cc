#include "text/duration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace klumo::text {
namespace {

TEST(Duration, Text) {
  constexpr int64_t ns = 1, us = 1000, ms = 1000000, s = 1000000000, m = 60 * s, h = 60 * m;
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "0s"},
      {1 * ns, "1ns"},
      {999 * ns, "999ns"},
      {1 * us, "1\xc2\xb5s"},
      {1500 * ns, "1.5\xc2\xb5s"},
      {1 * ms, "1ms"},
      {850250 * us, "850.25ms"},
      {999999999 * ns, "999.999999ms"},
      {1 * s, "1s"},
      {4512 * ms, "4.512s"},
      {59 * s + 1 * ns, "59.000000001s"},
      {90 * s, "1m30s"},
      {1 * m, "1m0s"},
      {1 * h + 5 * s, "1h0m5s"},
      {100 * h + 2 * m + 3 * s + 40 * ms, "100h2m3.04s"},
      {-1500 * ms, "-1.5s"},
      {-1 * us, "-1\xc2\xb5s"},
      {std::numeric_limits<int64_t>::max(), "2562047h47m16.854775807s"},
      {std::numeric_limits<int64_t>::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& [d, want] : cases) EXPECT_EQ(durationString(d), want) << d;
  EXPECT_EQ(durationString(std::chrono::milliseconds(2500)), "2.5s");
}

}  // namespace
}  // namespace klumo::text
