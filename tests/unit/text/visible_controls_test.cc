#include "text/visible_controls.h"

#include <gtest/gtest.h>

namespace klumo::text {
namespace {

TEST(VisibleControls, ControlCharactersBecomeCaretNotation) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain words, tabs\tand\nlines", "plain words, tabs\tand\nlines"},
      {"\x1b[2J\x1b[Hforged", "^[[2J^[[Hforged"},
      {"\x1b]52;c;SGVsbG8=\x07", "^[]52;c;SGVsbG8=^G"},  // a clipboard write
      {"ok\rFAKE", "ok^MFAKE"},
      {std::string("nul\0del\x7f", 8), "nul^@del^?"},
      {"\x01\x1f", "^A^_"},
      // C1 as UTF-8 (CSI, OSC), and as lone bytes.
      {"\u009b31m \u009d0;t\u009c", "^[[31m ^[]0;t^[\\"},
      {"\x9b"
       "31m",
       "^[[31m"},
      // Other characters, whatever their bytes, stay: é ğ 中 and an emoji.
      {"\u00e9\u011f\u4e2d\U0001F600 \u00a0", "\u00e9\u011f\u4e2d\U0001F600 \u00a0"},
      {"\xff\xc3", "\xff\xc3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visibleControls(c.in), c.want) << c.want;
    EXPECT_EQ(hasControls(c.in), c.in != c.want) << c.want;
  }
}

}  // namespace
}  // namespace klumo::text
