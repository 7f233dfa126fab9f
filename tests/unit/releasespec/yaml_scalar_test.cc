#include "releasespec/yaml_scalar.h"

#include <gtest/gtest.h>

namespace klumo::releasespec {
namespace {

TEST(YamlScalar, ResolvesPlainScalars) {
  struct Case {
    const char* tag;
    const char* value;
    const char* want;
  };
  const Case cases[] = {
      {"?", "", "!!null"},
      {"?", "~", "!!null"},
      {"?", "NULL", "!!null"},
      {"?", "yes", "!!bool"},
      {"?", "Off", "!!bool"},
      {"?", "12", "!!int"},
      {"?", "-12", "!!int"},
      {"?", "0x1f", "!!int"},
      {"?", "0o17", "!!int"},
      {"?", "017", "!!int"},
      {"?", "0b101", "!!int"},
      {"?", "1_000", "!!int"},
      {"?", "019", "!!float"},
      {"?", "1.10", "!!float"},
      {"?", ".5", "!!float"},
      {"?", "1e3", "!!float"},
      {"?", "-.inf", "!!float"},
      {"?", ".nan", "!!float"},
      {"?", "v1", "!!str"},
      {"?", "1.2.3", "!!str"},
      {"?", "0x", "!!str"},
      {"!", "12", "!!str"},
      {"tag:yaml.org,2002:str", "12", "!!str"},
      {"tag:yaml.org,2002:int", "12", "!!int"},
      {"!custom", "x", "!custom"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(releasespec::scalarShortTag(c.tag, c.value), c.want) << c.tag << " " << c.value;
}

TEST(YamlScalar, UnsignedValues) {
  EXPECT_EQ(releasespec::parseUnsignedScalar("8080"), 8080u);
  EXPECT_EQ(releasespec::parseUnsignedScalar("+8_080"), 8080u);
  EXPECT_EQ(releasespec::parseUnsignedScalar("0x1F"), 31u);
  EXPECT_EQ(releasespec::parseUnsignedScalar("017"), 15u);
  EXPECT_EQ(releasespec::parseUnsignedScalar("-0"), 0u);
  EXPECT_EQ(releasespec::parseUnsignedScalar("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(releasespec::parseUnsignedScalar("18446744073709551616"), std::nullopt);
  EXPECT_EQ(releasespec::parseUnsignedScalar("-1"), std::nullopt);
  EXPECT_EQ(releasespec::parseUnsignedScalar("3.0"), std::nullopt);
  EXPECT_EQ(releasespec::parseUnsignedScalar("ten"), std::nullopt);
}

}  // namespace
}  // namespace klumo::releasespec
