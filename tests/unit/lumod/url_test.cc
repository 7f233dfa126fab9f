#include "lumod/server/url.h"

#include <gtest/gtest.h>

#include "unit/lumod/layers.h"

namespace lumod {
namespace {

TEST(Target, PathSegmentsAndQueryAreDecodedOnTheirOwn) {
  auto t = parseTarget("/v1/evons/a%2Fb/logs?q=x+y%2Bz&q=second&empty=&k%20ey=%41");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->rawPath, "/v1/evons/a%2Fb/logs");
  EXPECT_EQ(t->path, "/v1/evons/a/b/logs");
  // The escaped slash stays inside its segment; '+' is a plus in a path.
  EXPECT_EQ(t->segments, (std::vector<std::string>{"v1", "evons", "a/b", "logs"}));
  EXPECT_EQ(t->query,
            (std::map<std::string, std::string>{{"q", "x y+z"}, {"empty", ""}, {"k ey", "A"}}));
  auto plus = parseTarget("/a+b");
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->segments, (std::vector<std::string>{"a+b"}));
}

TEST(Target, AMalformedEscapeAnywhereIsRefused) {
  for (const char* target :
       {"/v1/%zz", "/v1/%4", "/v1/%", "/v1?k=%G1", "/v1?%=v", "/v1?a=b&c=%2"}) {
    EXPECT_FALSE(parseTarget(target)) << target;
  }
}

}  // namespace
}  // namespace lumod
