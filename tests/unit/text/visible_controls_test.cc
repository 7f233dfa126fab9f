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
      // What reorders a line or hides a difference is named by its code point.
      {"app\u202Egnp.exe", "app<U+202E>gnp.exe"},
      {"\u202a\u202b\u202c\u202d \u2066\u2067\u2068\u2069 \u200e\u200f\u061c",
       "<U+202A><U+202B><U+202C><U+202D> <U+2066><U+2067><U+2068><U+2069> "
       "<U+200E><U+200F><U+061C>"},
      {"a\u200bb\u200cc\u200dd\u2060e\ufefff", "a<U+200B>b<U+200C>c<U+200D>d<U+2060>e<U+FEFF>f"},
      // Their neighbours are ordinary characters.
      {"\u200a\u2010\u2029\u202f\u2065\u206a\ufefe", "\u200a\u2010\u2029\u202f\u2065\u206a\ufefe"},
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
