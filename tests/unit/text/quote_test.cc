#include "text/quote.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace klumo::text {
namespace {

TEST(Quote, Strings) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c'd", R"("a\"b\\c'd")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      // Printable text of any script stays as it is, U+FFFD included.
      {"h\xc3\xa9llo \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x98\x80 \xef\xbf\xbd",
       "\"h\xc3\xa9llo \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x98\x80 \xef\xbf\xbd\""},
      // Spaces other than U+0020, format characters and unassigned points.
      {"\xc2\xa0|\xc2\xad|\xc2\x85|\xe2\x80\x8b|\xcd\xb8",
       R"("\u00a0|\u00ad|\u0085|\u200b|\u0378")"},
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},
      // Bytes that are not UTF-8: a stray byte, a cut sequence, an overlong
      // form and an encoded surrogate, each byte on its own.
      {"\xff", R"("\xff")"},
      {"a\xc3", R"("a\xc3")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quote(in), want) << want;
}

TEST(Quote, Runes) {
  const std::vector<std::pair<char32_t, std::string>> cases = {
      {U'x', "'x'"},
      {U'\'', R"('\'')"},
      {U'"', "'\"'"},
      {U'\\', R"('\\')"},
      {U'\n', R"('\n')"},
      {0, R"('\x00')"},
      {0xE9, "'\xc3\xa9'"},
      {0xA0, R"('\u00a0')"},
      {0xD800, "'\xef\xbf\xbd'"},
      {0x110000, "'\xef\xbf\xbd'"},
      {0x1F600, "'\xf0\x9f\x98\x80'"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quoteRune(in), want) << want;
}

}  // namespace
}  // namespace klumo::text
