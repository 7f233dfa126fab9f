// Help texts go into the manual page as text: nothing in them may read as a
// man(7) request or escape.
#include "docgen/man_page.h"

#include <gtest/gtest.h>

namespace {

TEST(RoffEscape, KeepsHelpTextsAsText) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"plain words", "plain words"},
      {"  -h, --help", "  \\-h, \\-\\-help"},
      {"C:\\path\\n", "C:\\epath\\en"},
      {".SH not a section", "\\&.SH not a section"},
      {"'br not a request", "\\&'br not a request"},
      {"one\n.two\n'three", "one\n\\&.two\n\\&'three"},
      {"mid.dle and it's", "mid.dle and it's"},
  };
  for (const Case& c : cases) EXPECT_EQ(klumo::docgen::roffEscape(c.in), c.want) << c.in;
}

}  // namespace
