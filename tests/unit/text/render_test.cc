#include "text/render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/tabwriter.h"

namespace klumo::text {
namespace {

std::string sp(std::size_t n) { return std::string(n, ' '); }

TEST(Render, AlignsColumns) {
  struct Case {
    const char* name;
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"empty", "", "\n"},
      {"one line", "no tabs here", "no tabs here\n"},
      {"regions", "Name\tDesc\nz0\tEast\nz1\tNorth China",
       "Name      Desc\nz0        East\nz1        North China\n"},
      {"keeps one final break", "a\tb\n", "a      b\n"},
      {"code points, not bytes", "Name\tDesc\n\xe5\x8d\x8e\xe4\xb8\x9c\tEast\nz1\tNorth",
       "Name      Desc\n\xe5\x8d\x8e\xe4\xb8\x9c" + sp(8) + "East\nz1        North\n"},
      {"a byte that is not UTF-8 counts one", "\xff\tb\nab\tc",
       "\xff" + sp(7) + "b\nab" + sp(6) + "c\n"},
      {"empty line splits tables", "a\tb\nlonger\tc\n\nx\ty",
       "a" + sp(11) + "b\nlonger" + sp(6) + "c\n\nx" + sp(6) + "y\n"},
      {"fewer cells end the block of a column", "h1\th2\th3\nx\ty\tz\nwide-cell\tq",
       "h1" + sp(13) + "h2" + sp(6) + "h3\nx" + sp(14) + "y" + sp(7) + "z\nwide-cell" + sp(6) +
           "q\n"},
      {"form feed ends blocks and breaks the line", "a\tb\fccc\td\n", "a      b\nccc      d\n"},
      {"without the form feed", "a\tb\nccc\td\n", "a        b\nccc      d\n"},
      {"vertical tab ends a cell", "a\vb\nccc\vd", "a        b\nccc      d\n"},
      {"trailing tabs keep their fill", "x\t\nyy\t\n", "x" + sp(7) + "\nyy" + sp(6) + "\n"},
      {"a padded last line is kept", "Desc:\t\nEnv:\t", "Desc:" + sp(6) + "\nEnv:" + sp(7) + "\n"},
      {"empty cells", "\t\tc\na\t\t", sp(7) + sp(6) + "c\na" + sp(6) + sp(6) + "\n"},
      {"blank lines stay", "\n\na\n", "\n\na\n"},
      {"single-cell lines between rows end blocks", "a\tb\n--\nlong\tc",
       "a      b\n--\nlong      c\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(renderIdent(c.in), c.want) << c.name;
    EXPECT_EQ(renderIdent(std::string(c.in)), c.want) << c.name;
  }
}

TEST(Render, LastCellNeverPadded) {
  EXPECT_EQ(alignColumns("a\tb\naaaa\tbbbbbbbbbb"), "a         b\naaaa      bbbbbbbbbb");
}

// The check runs many bytes at a time; a breaking byte counts at any offset.
TEST(Render, NeedsAligningAtEveryOffset) {
  for (std::size_t at = 0; at <= 40; ++at) {
    for (char c : std::string("\t\v\f")) {
      std::string s(41, 'x');
      s[at] = c;
      EXPECT_TRUE(needsAligning(s)) << at << " " << int(c);
      EXPECT_FALSE(needsAligning(std::string_view(s).substr(0, at))) << at;
    }
    std::string others(41, 'x');
    others[at] = "\n\r\x08\x0e \xff"[at % 6];
    EXPECT_FALSE(needsAligning(others)) << at;
  }
}

TEST(Render, TrimSpace) {
  EXPECT_EQ(trimSpace("\n\t Name\tDesc\n\t\r\v\f "), "Name\tDesc");
  EXPECT_EQ(trimSpace(" \n\t"), "");
  EXPECT_EQ(trimSpace("a"), "a");
}

}  // namespace
}  // namespace klumo::text
