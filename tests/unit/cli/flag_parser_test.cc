#include "cli/flag_parser.h"

#include <gtest/gtest.h>

namespace klumo::cli {
namespace {

struct Storage {
  bool a = false, b = false;
  std::string region, name;
  std::uint64_t expect = 0;
  FlagSet set;

  Storage() {
    set.addSwitch(&a, "all", 'a', false, "");
    set.addSwitch(&b, "brief", 'b', false, "");
    set.addText(&region, "region", 'r', "", "");
    set.addText(&name, "name", 0, "none", "");
    set.addUnsigned(&expect, "expect", 'e', 7, "");
  }

  Result<std::vector<std::string>> parse(const std::vector<std::string>& words) {
    FlagScope scope;
    scope.add(set);
    return parseFlags(scope, words);
  }
};

TEST(FlagParser, WordForms) {
  struct Case {
    std::vector<std::string> words;
    bool a, b;
    std::string region;
    std::uint64_t expect;
    std::vector<std::string> positional;
  };
  const Case cases[] = {
      {{}, false, false, "", 7, {}},
      {{"x", "-a", "y"}, true, false, "", 7, {"x", "y"}},
      {{"-ab"}, true, true, "", 7, {}},
      {{"-abrz0", "p"}, true, true, "z0", 7, {"p"}},
      {{"-ar", "z0"}, true, false, "z0", 7, {}},
      {{"-r=z0"}, false, false, "z0", 7, {}},
      {{"--region", "z0"}, false, false, "z0", 7, {}},
      {{"--region=z0=1"}, false, false, "z0=1", 7, {}},
      {{"--region="}, false, false, "", 7, {}},
      {{"-r", "--"}, false, false, "--", 7, {}},
      {{"-r", "-a"}, false, false, "-a", 7, {}},
      {{"--all=false", "-b=true"}, false, true, "", 7, {}},
      {{"-e", "0"}, false, false, "", 0, {}},
      {{"-e12"}, false, false, "", 12, {}},
      {{"--expect=0x1F"}, false, false, "", 31, {}},
      {{"--expect", "010"}, false, false, "", 8, {}},
      {{"-e", "0b101"}, false, false, "", 5, {}},
      {{"-e", "0o17"}, false, false, "", 15, {}},
      {{"-e", "1_000"}, false, false, "", 1000, {}},
      {{"-e", "18446744073709551615"}, false, false, "", 18446744073709551615u, {}},
      {{"--", "-a", "--bogus"}, false, false, "", 7, {"-a", "--bogus"}},
      {{"-", "", "x"}, false, false, "", 7, {"-", "", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Storage s;
    auto r = s.parse(c.words);
    ASSERT_TRUE(r.ok()) << r.err.text();
    EXPECT_EQ(s.a, c.a);
    EXPECT_EQ(s.b, c.b);
    EXPECT_EQ(s.region, c.region);
    EXPECT_EQ(s.expect, c.expect);
    EXPECT_EQ(r.value, c.positional);
  }
}

TEST(FlagParser, DefaultsAreStoredAtDefinition) {
  Storage s;
  EXPECT_EQ(s.name, "none");
  EXPECT_EQ(s.expect, 7u);
}

TEST(FlagParser, UnsignedConversionErrors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "invalid syntax"},
      {"-1", "invalid syntax"},
      {"+1", "invalid syntax"},
      {"1.5", "invalid syntax"},
      {"0x", "invalid syntax"},
      {"08", "invalid syntax"},
      {"_1", "invalid syntax"},
      {"1_", "invalid syntax"},
      {"1__0", "invalid syntax"},
      {" 1", "invalid syntax"},
      {"18446744073709551616", "value out of range"},
      {"0x1_0000000000000000", "value out of range"},
  };
  for (const auto& [input, reason] : cases) {
    Result<std::uint64_t> r = parseUint(input);
    EXPECT_EQ(r.err.text(), "strconv.ParseUint: parsing \"" + input + "\": " + reason) << input;
  }
  EXPECT_EQ(parseUint("0x1_0").value, 16u);
}

TEST(FlagParser, StopsAtTheFirstBadWord) {
  Storage s;
  auto r = s.parse({"p", "-a", "--nope", "-b"});
  EXPECT_EQ(r.err.text(), "unknown flag: --nope");
  EXPECT_TRUE(s.a);
  EXPECT_FALSE(s.b);
}

}  // namespace
}  // namespace klumo::cli
