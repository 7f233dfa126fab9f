/*
 * Fills one header set under mixed spellings and checks lookup, iteration, equality, replacement
 * and deletion against it in turn. The steps build on each other: the later checks rely on the
 * values added or replaced before them.
 */
#include "http/header.h"

#include <gtest/gtest.h>

namespace klumo::http {
namespace {

// Names are found however they are spelt; a name that is no header token is
// kept (and found) only as written.
TEST(Header, NamesAreFoundInAnySpelling) {
  Header h;
  h.Set("content-type", "application/json");
  h.Add("X-KELTO-DATE", "d1");
  h.Add("x-kelto-date", "d2");
  // The space keeps this name from being a token, so it is stored untouched and "bad name" misses
  // it.
  h.Set("Bad Name", "v");
  struct Case {
    std::string name;
    bool has;
    std::string first;
  } cases[] = {
      {"Content-Type", true, "application/json"},
      {"CONTENT-TYPE", true, "application/json"},
      {"content-Type", true, "application/json"},
      {"X-Kelto-Date", true, "d1"},
      {"Bad Name", true, "v"},
      {"bad name", false, ""},
      {"Content", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.Has(c.name), c.has) << c.name;
    EXPECT_EQ(h.Get(c.name), c.first) << c.name;
  }
  EXPECT_EQ(h.Values("x-kelto-DATE"), (std::vector<std::string>{"d1", "d2"}));
  std::vector<std::string> names;
  for (const auto& [name, values] : h) names.push_back(name);
  // Iteration is sorted by canonical name: "Bad Name" was set last but comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"Bad Name", "Content-Type", "X-Kelto-Date"}));

  h.Add("X-Kelto-Date", "d3");
  EXPECT_EQ(h.Values("X-Kelto-Date"), (std::vector<std::string>{"d1", "d2", "d3"}));
  std::vector<std::string> iterated;
  for (const auto& [name, values] : h) {
    if (name == "X-Kelto-Date") iterated.assign(values.begin(), values.end());
  }
  EXPECT_EQ(iterated, (std::vector<std::string>{"d1", "d2", "d3"}));

  Header same;
  // Filled in another order and spelling, yet equal; one extra value under a shared name ends the
  // equality.
  same.Set("Bad Name", "v");
  same.Add("x-kelto-date", "d1");
  same.Add("x-kelto-date", "d2");
  same.Add("x-kelto-date", "d3");
  same.Set("Content-Type", "application/json");
  EXPECT_TRUE(same == h);
  same.Add("Content-Type", "text/plain");
  EXPECT_FALSE(same == h);

  // Set drops all three earlier values, where Add would have made "d4" the fourth.
  h.Set("X-KELTO-date", "d4");
  EXPECT_EQ(h.Values("X-Kelto-Date"), std::vector<std::string>{"d4"});
  EXPECT_EQ(h.Get("X-Kelto-Date"), "d4");
  h.Del("CONTENT-type");
  // The spelling differs from the stored non-token name, so this deletes nothing.
  h.Del("bad name");
  EXPECT_FALSE(h.Has("Content-Type"));
  EXPECT_TRUE(h.Has("Bad Name"));
}

}  // namespace
}  // namespace klumo::http
