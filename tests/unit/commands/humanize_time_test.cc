#include "commands/log/humanize_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace klumo::commands {
namespace {

TEST(HumanizeTime, WallClockOfShanghaiInMilliseconds) {
  struct Case {
    std::string in;
    int64_t millis;
  };
  const std::vector<Case> cases = {
      {"201610170000", 1476633600000},                                   // 2016-10-16 16:00:00 UTC
      {"20161014032207", 1476386527000},   {"20161014", 1476374400000},  // midnight of that day
      {"2016101703220799", 1476645727000},  // bytes past the fourteenth are ignored
      {"2016102", 1476892800000},           // 2016-10-20
      {"19900701080000", 646786800000},     // summer time of 1990: +09:00
  };
  for (const Case& c : cases) {
    Result<int64_t> r = humanizeTime(c.in);
    ASSERT_TRUE(r.ok()) << c.in << ": " << r.err.text();
    EXPECT_EQ(r.value, c.millis) << c.in;
  }
  // Long before 1970 the value is still exact (local mean time, +08:05:43).
  EXPECT_EQ(humanizeTime("00010101").value, (-62135596800 - 29143) * 1000);
}

TEST(HumanizeTime, InvalidTimesAreParseErrors) {
  struct Case {
    std::string in, err;
  };
  const std::vector<Case> cases = {
      {"201613010000", R"(parsing time "20161301000000": month out of range)"},
      {"20160230", R"(parsing time "20160230000000": day out of range)"},
      {"2016023", R"(parsing time "20160230000000": day out of range)"},
      {"201610", R"(parsing time "20161000000000": day out of range)"},
      {"2016", R"(parsing time "20160000000000": month out of range)"},
      {"2016021f",
       R"(parsing time "2016021f000000" as "20060102150405": cannot parse "1f000000" as "02")"},
      {"20161017250000", R"(parsing time "20161017250000": hour out of range)"},
      {"2016-10-17",
       R"(parsing time "2016-10-170000" as "20060102150405": cannot parse "-10-170000" as "01")"},
  };
  for (const Case& c : cases) EXPECT_EQ(humanizeTime(c.in).err.text(), c.err) << c.in;
}

}  // namespace
}  // namespace klumo::commands
