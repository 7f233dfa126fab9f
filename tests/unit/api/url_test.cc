#include "api/url.h"

#include <gtest/gtest.h>

namespace klumo::api {
namespace {

TEST(Url, PathParametersStayInsideOneSegment) {
  const std::pair<std::string, std::string> cases[] = {
      {"app-1_x.y~z", "app-1_x.y~z"},
      {"a/b", "a%2Fb"},
      {"a?b#c", "a%3Fb%23c"},
      {"50%", "50%25"},
      {"a b+c", "a%20b%2Bc"},
      {"x\r\ny", "x%0D%0Ay"},
      {"\xe4\xb8\xad", "%E4%B8%AD"},
      {std::string("a\0b", 3), "a%00b"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(escapeSegment(in), want) << in;
}

TEST(Url, QueryComponentsWriteSpaceAsPlus) {
  EXPECT_EQ(escapeQueryComponent("a b/c&d=e+f"), "a+b%2Fc%26d%3De%2Bf");
  EXPECT_EQ(escapeQueryComponent("\n"), "%0A");
}

TEST(Url, QueryKeysAscendAndEmptyValuesAreKept) {
  EXPECT_EQ(Query().add("type", "").add("from", "1").add("keyword", "ERROR x").encode(),
            "from=1&keyword=ERROR+x&type=");
  EXPECT_EQ(Query().encode(), "");
}

}  // namespace
}  // namespace klumo::api
