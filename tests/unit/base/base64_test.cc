#include "base/base64.h"

#include <gtest/gtest.h>

namespace klumo {
namespace {

TEST(Base64, Rfc4648VectorsAndBothAlphabets) {
  struct Case {
    std::string in, std, url;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg=="},
      {"fo", "Zm8=", "Zm8="},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg=="},
      {"fooba", "Zm9vYmE=", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.in), c.std) << c.in;
    EXPECT_EQ(base64UrlEncode(c.in), c.url) << c.in;
  }
}

}  // namespace
}  // namespace klumo
