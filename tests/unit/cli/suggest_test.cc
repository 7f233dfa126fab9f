#include "cli/suggest.h"

#include <gtest/gtest.h>

namespace klumo::cli {
namespace {

TEST(Suggest, LevenshteinIgnoresCase) {
  const std::tuple<std::string, std::string, size_t> cases[] = {
      {"", "", 0},       {"abc", "", 3},           {"", "ab", 2},       {"Region", "region", 0},
      {"reg", "log", 2}, {"kitten", "sitting", 3}, {"flaw", "lawn", 2}, {"hlep", "help", 2},
  };
  for (const auto& [a, b, d] : cases) EXPECT_EQ(levenshteinFold(a, b), d) << a << " " << b;
}

}  // namespace
}  // namespace klumo::cli
