#include "text/time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/time_parse.h"
#include "text/zone.h"

namespace klumo::text {
namespace {

Time mustParse(std::string_view s) {
  Result<Time> r = parseRFC3339(s);
  EXPECT_TRUE(r.ok()) << s << ": " << r.err.text();
  return r.value;
}

Zone mustLoad(std::string_view name) {
  Result<Zone> z = Zone::load(name);
  EXPECT_TRUE(z.ok()) << z.err.text();
  return z.value;
}

TEST(Time, ZeroValue) {
  Time t;
  EXPECT_TRUE(t.isZero());
  EXPECT_EQ(t.formatRFC3339(), "0001-01-01T00:00:00Z");
  EXPECT_EQ(t.formatDateTime(), "0001-01-01 00:00:00");
  EXPECT_EQ(t.formatLong(mustLoad("Asia/Shanghai")), "0001-01-01 00:00:00 +0000 UTC");
  EXPECT_TRUE(mustParse("0001-01-01T00:00:00Z").isZero());
}

TEST(Time, ParseAndFormat) {
  struct Case {
    std::string in, rfc3339, dateTime, longForm;
  };
  // The local zone for the long form is Asia/Shanghai (+08:00, CST).
  const std::vector<Case> cases = {
      {"2016-10-17T08:00:00Z", "2016-10-17T08:00:00Z", "2016-10-17 08:00:00",
       "2016-10-17 08:00:00 +0000 UTC"},
      {"2016-10-17T08:00:00.500+08:00", "2016-10-17T08:00:00.5+08:00", "2016-10-17 08:00:00",
       "2016-10-17 08:00:00.5 +0800 CST"},
      // Digits past the ninth are dropped, not rounded.
      {"2016-10-17T23:59:59.1234567899-05:30", "2016-10-17T23:59:59.123456789-05:30",
       "2016-10-17 23:59:59", "2016-10-17 23:59:59.123456789 -0530 -0530"},
      // A numeric zero offset is not UTC for the long form; written back it is Z.
      {"2016-10-17T08:00:00.000+00:00", "2016-10-17T08:00:00Z", "2016-10-17 08:00:00",
       "2016-10-17 08:00:00 +0000 +0000"},
      {"2016-02-29T00:00:00-00:30", "2016-02-29T00:00:00-00:30", "2016-02-29 00:00:00",
       "2016-02-29 00:00:00 -0030 -0030"},
      {"9999-12-31T23:59:59+23:59", "9999-12-31T23:59:59+23:59", "9999-12-31 23:59:59",
       "9999-12-31 23:59:59 +2359 +2359"},
  };
  const Zone local = mustLoad("Asia/Shanghai");
  for (const Case& c : cases) {
    Time t = mustParse(c.in);
    EXPECT_EQ(t.formatRFC3339(), c.rfc3339) << c.in;
    EXPECT_EQ(t.formatDateTime(), c.dateTime) << c.in;
    EXPECT_EQ(t.formatLong(local), c.longForm) << c.in;
  }
}

TEST(Time, LongFormUsesLocalAbbreviationPerInstant) {
  const Zone ny = Zone::fromTZ(std::string("America/New_York"));
  EXPECT_EQ(mustParse("2016-07-01T12:00:00-04:00").formatLong(ny), "2016-07-01 12:00:00 -0400 EDT");
  EXPECT_EQ(mustParse("2016-01-01T12:00:00-05:00").formatLong(ny), "2016-01-01 12:00:00 -0500 EST");
  // In January New York is not at -04:00.
  EXPECT_EQ(mustParse("2016-01-01T12:00:00-04:00").formatLong(ny),
            "2016-01-01 12:00:00 -0400 -0400");
  // TZ values that name no zone mean UTC, as does an empty one.
  for (const char* tz : {"", "UTC", ":UTC", "No/Such_Zone"}) {
    EXPECT_EQ(mustParse("2016-01-01T12:00:00+00:00").formatLong(Zone::fromTZ(std::string(tz))),
              "2016-01-01 12:00:00 +0000 UTC")
        << tz;
  }
  EXPECT_EQ(mustParse("2016-01-01T12:00:00+08:00")
                .formatLong(Zone::fromTZ(std::string(":Asia/Shanghai"))),
            "2016-01-01 12:00:00 +0800 CST");
}

TEST(Time, ComparesInstants) {
  Time a = mustParse("2016-10-17T08:00:00+08:00"), b = mustParse("2016-10-17T00:00:00Z");
  EXPECT_TRUE(a.equal(b));
  EXPECT_FALSE(a == b);
  Time c = mustParse("2016-10-17T07:00:00.000000001+07:00");
  EXPECT_TRUE(b.before(c));
  EXPECT_TRUE(c.after(a));
  EXPECT_TRUE(Time().before(a));
  EXPECT_EQ(b.unixSeconds(), 1476662400);
  EXPECT_EQ(c.unixNano(), 1476662400000000001);
  EXPECT_EQ(Time::fromUnixNano(-1).formatRFC3339(), "1969-12-31T23:59:59.999999999Z");
  EXPECT_EQ(Time::fromUnixNano(-1).unixMilli(), -1);
}

TEST(TimeParse, RefusesWhatIsNotRFC3339) {
  struct Case {
    std::string in, err;
  };
  const std::string as = R"( as "2006-01-02T15:04:05Z07:00": cannot parse )";
  const std::vector<Case> cases = {
      {"", R"(parsing time "")" + as + R"("" as "2006")"},
      {"yesterday", R"(parsing time "yesterday")" + as + R"("yesterday" as "2006")"},
      {"2016-10-17 08:00:00Z",
       R"(parsing time "2016-10-17 08:00:00Z")" + as + R"(" 08:00:00Z" as "T")"},
      {"2016-10-17T08:00:00", R"(parsing time "2016-10-17T08:00:00")" + as + R"("" as "Z07:00")"},
      {"2016-10-17T08:00:00z",
       R"(parsing time "2016-10-17T08:00:00z")" + as + R"("z" as "Z07:00")"},
      {"2016-10-17T08:00:00+0800",
       R"(parsing time "2016-10-17T08:00:00+0800")" + as + R"("+0800" as "Z07:00")"},
      {"2016-1-17T08:00:00Z",
       R"(parsing time "2016-1-17T08:00:00Z")" + as + R"("1-17T08:00:00Z" as "01")"},
      {"\xc3\xa9t\xc3\xa9",
       R"(parsing time "\xc3\xa9t\xc3\xa9")" + as + R"("\xc3\xa9t\xc3\xa9" as "2006")"},
      {"2016-13-01T00:00:00Z", R"(parsing time "2016-13-01T00:00:00Z": month out of range)"},
      {"2015-02-29T00:00:00Z", R"(parsing time "2015-02-29T00:00:00Z": day out of range)"},
      {"2016-10-17T24:00:00Z", R"(parsing time "2016-10-17T24:00:00Z": hour out of range)"},
      {"2016-10-17T08:61:00Z", R"(parsing time "2016-10-17T08:61:00Z": minute out of range)"},
      {"2016-10-17T08:00:60Z", R"(parsing time "2016-10-17T08:00:60Z": second out of range)"},
      {"2016-10-17T08:00:00+25:00",
       R"(parsing time "2016-10-17T08:00:00+25:00": time zone offset hour out of range)"},
      {"2016-10-17T08:00:00Zjunk",
       R"(parsing time "2016-10-17T08:00:00Zjunk": extra text: "junk")"},
      // Forms a lenient reading lets through but RFC 3339 does not allow.
      {"2016-10-17T8:00:00Z", R"(parsing time "2016-10-17T8:00:00Z")" + as + R"("8" as "15")"},
      {"2016-10-17T08:00:00,5Z", R"(parsing time "2016-10-17T08:00:00,5Z")" + as + R"("," as ".")"},
      {"2016-10-17T08:00:00+24:00",
       R"(parsing time "2016-10-17T08:00:00+24:00": timezone hour out of range)"},
      {"2016-10-17T08:00:00+23:60",
       R"(parsing time "2016-10-17T08:00:00+23:60": timezone minute out of range)"},
  };
  for (const Case& c : cases) {
    Result<Time> r = parseRFC3339(c.in);
    ASSERT_FALSE(r.ok()) << c.in;
    EXPECT_TRUE(r.err.is<TimeParseError>());
    EXPECT_EQ(r.err.text(), c.err);
  }
}

TEST(TimeParse, CompactLayoutInZone) {
  const Zone shanghai = mustLoad("Asia/Shanghai");
  Result<Time> r = parseLayout("20060102150405", "20161017000000", shanghai);
  ASSERT_TRUE(r.ok()) << r.err.text();
  EXPECT_EQ(r.value.unixMilli(), 1476633600000);
  EXPECT_EQ(r.value.formatRFC3339(), "2016-10-17T00:00:00+08:00");
  r = parseLayout("20060102150405", "20161014032207", shanghai);
  EXPECT_EQ(r.value.unixSeconds(), 1476386527);

  struct Case {
    std::string in, err;
  };
  const std::vector<Case> bad = {
      {"20160000000000", R"(parsing time "20160000000000": month out of range)"},
      {"20161000000000", R"(parsing time "20161000000000": day out of range)"},
      {"2016101a000000",
       R"(parsing time "2016101a000000" as "20060102150405": cannot parse "1a000000" as "02")"},
      {"201610170000000", R"(parsing time "201610170000000": extra text: "0")"},
  };
  for (const Case& c : bad)
    EXPECT_EQ(parseLayout("20060102150405", c.in, shanghai).err.text(), c.err);
}

TEST(Zone, WallClockInSkippedHour) {
  // 02:30 does not exist in New York on 2016-03-13; it resolves to 06:30Z.
  const Zone ny = mustLoad("America/New_York");
  EXPECT_EQ(ny.fromWall(civilToUnix(2016, 3, 13, 2, 30, 0)), 1457850600);
  EXPECT_EQ(Zone::load("No/Such_Zone").err.text(), "unknown time zone No/Such_Zone");
}

}  // namespace
}  // namespace klumo::text
