// The Engine's multiplexed log answer, split into typed, timed lines.
#include "lumod/runtime/log_frames.h"

#include <gtest/gtest.h>

#include "unit/lumod/layers.h"

namespace lumod {
namespace {

std::string frame(char stream, const std::string& payload) {
  std::string h(8, '\0');
  h[0] = stream;
  uint32_t n = static_cast<uint32_t>(payload.size());
  h[4] = static_cast<char>(n >> 24);
  h[5] = static_cast<char>(n >> 16);
  h[6] = static_cast<char>(n >> 8);
  h[7] = static_cast<char>(n);
  return h + payload;
}

TEST(LogFrames, LinesCarryTheirStreamTimeAndText) {
  std::string body =
      frame(1, "2026-12-21T16:21:01.612201490Z out-line\n") +
      frame(2, "2026-12-21T16:21:01.612293186Z err line\r\n") +
      frame(1, "2026-12-21T16:21:02.000000001Z a\n2026-12-21T16:21:02.000000002Z b\n") +
      frame(1, "no-timestamp\n") + frame(1, std::string(300, 'x')).substr(0, 100);  // cut short
  auto lines = splitFrames(body, 0);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_STREQ(lines[0].type, "stdout");
  EXPECT_EQ(lines[0].text, "out-line");
  EXPECT_EQ(lines[0].atNs, 1797870061612201490LL);
  EXPECT_STREQ(lines[1].type, "stderr");
  EXPECT_EQ(lines[1].text, "err line");
  EXPECT_EQ(lines[2].text, "a");
  EXPECT_EQ(lines[3].text, "b");

  // Lines already read (at or before the cursor) are not read again.
  auto later = splitFrames(body, lines[2].atNs);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].text, "b");
}

}  // namespace
}  // namespace lumod
