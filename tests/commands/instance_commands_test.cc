// instance: narrowing, groups aligned one by one, the long creation time.
#include "account_fixture.h"
#include "aligned_row.h"

namespace klumo::testing {
namespace {

class InstanceCommand : public AccountTest {
 protected:
  void SetUp() override {
    loginAs("AK", "SK");
    // Decides how offsets are printed: +08:00 is this zone's own and gets its name CST, Z gives
    // UTC, and +09:00 has no name here, so the offset stands in for it.
    vars["TZ"] = "Asia/Shanghai";
  }
};

// Naming an evon is not enough: without a region, a release or --all the command shows its help
// and sends nothing. That case has an empty message, but the two line breaks that follow a message
// are still printed.
TEST_F(InstanceCommand, WithoutNarrowingShowsTheHelp) {
  CliResult r = run({"instance", "app1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\n\n" + helpOf("instance"));
  EXPECT_EQ(r.err, "");
  r = run({"instance", "-r", "z0"});
  EXPECT_EQ(r.out, "Missing evon name, run `klumoctl list` to find one.\n\n" + helpOf("instance"));
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(InstanceCommand, NarrowingSent) {
  struct Case {
    std::vector<std::string> args;
    std::string target;
  };
  // --all wins over a region and release given beside it, so both parameters go out empty. Words
  // after the evon name are ignored. Values are escaped for a query: the blank in "z 1" becomes +,
  // and the & in "v&2" becomes %26, giving v%262.
  const std::vector<Case> cases = {
      {{"instance", "app1", "--all", "--region", "z0", "-l", "v1"},
       "/v1/evons/app1/instances?region=&release_ver="},
      {{"instance", "app1", "--release", "v1"}, "/v1/evons/app1/instances?region=&release_ver=v1"},
      {{"instance", "app1", "-r", "z0", "more"}, "/v1/evons/app1/instances?region=z0&release_ver="},
      {{"instance", "app1", "-r", "z 1", "-l", "v&2"},
       "/v1/evons/app1/instances?region=z+1&release_ver=v%262"},
  };
  for (const Case& c : cases) {
    fake.expect("GET", c.target).reply(200, "[]");
    CliResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    // An empty list prints no header, just one line break.
    EXPECT_EQ(r.out, "\n") << c.target;
    fake.verify();
  }
}

TEST_F(InstanceCommand, GroupsEachAlignedOnTheirOwn) {
  fake.expect("GET", "/v1/evons/app1/instances?region=&release_ver=").reply(200, R"([
        {"region":"z0","verstr":"v1","instances":[
          {"ctime":"2016-10-17T08:00:00+08:00","id":"i-1","status":"Running"},
          {"ctime":"2016-10-17T00:00:00.120Z","id":"i-22","status":"Pending"}]},
        {"region":"z1","verstr":"v2","instances":[
          {"ctime":"2016-10-17T08:00:00+09:00","id":"i-3","status":"Dead"},
          {"id":"i-4","status":"Lost"}]},
        {"region":"z2","verstr":"v3","instances":null}])");
  CliResult r = run({"instance", "app1", "-a"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A column is as wide as its longest cell, header included, plus 6. In the first group i-22
  // gives 4 + 6 = 10 and the 32 characters of the .12 time give 38. The third has headers alone: 2
  // + 6 = 8 and 5 + 6 = 11. Verstr comes last and needs no width.
  const std::vector<size_t> g1 = {10, 38, 13, 12}, g2 = {9, 37, 12, 12}, g3 = {8, 11, 12, 12};
  // A fraction loses its trailing zero (.120 becomes .12), a missing ctime prints as the zero time
  // of year 1, and a group whose instances are null still gets its header.
  EXPECT_EQ(r.out,
            row(g1, {"ID", "Ctime", "Status", "Region", "Verstr"}) +
                row(g1, {"i-1", "2016-10-17 08:00:00 +0800 CST", "Running", "z0", "v1"}) +
                row(g1, {"i-22", "2016-10-17 00:00:00.12 +0000 UTC", "Pending", "z0", "v1"}) +
                "\n" + row(g2, {"ID", "Ctime", "Status", "Region", "Verstr"}) +
                row(g2, {"i-3", "2016-10-17 08:00:00 +0900 +0900", "Dead", "z1", "v2"}) +
                row(g2, {"i-4", "0001-01-01 00:00:00 +0000 UTC", "Lost", "z1", "v2"}) + "\n" +
                row(g3, {"ID", "Ctime", "Status", "Region", "Verstr"}) + "\n");
}

// One bad time spoils the whole answer: nothing of it is printed.
TEST_F(InstanceCommand, BadAnswersAreErrors) {
  fake.expect("GET", "/v1/evons/app1/instances?region=z0&release_ver=")
      .reply(200,
             R"([{"region":"z0","verstr":"v1","instances":[{"ctime":"yesterday","id":"i-1"}]}])");
  CliResult r = run({"instance", "app1", "-r", "z0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const std::string parse =
      R"(parsing time "yesterday" as "2006-01-02T15:04:05Z07:00": cannot parse "yesterday" as "2006")";
  // An error line has the form "word: description". A decoding failure has a single text, which
  // fills both places.
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Error " + parse + ": " + parse + " (Request ID: " + reqId(0) + ")\n");

  fake.expect("GET", "/v1/evons/app1/instances?region=z0&release_ver=")
      .reply(503, R"({"error":"ServiceUnavailable","desc":"try later"})");
  r = run({"instance", "app1", "-r", "z0"});
  EXPECT_EQ(r.status, 1);
  // The second request of this test, hence index 1; here word and description come from the
  // answer's body.
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Error ServiceUnavailable: try later (Request ID: " + reqId(1) + ")\n");
}

}  // namespace
}  // namespace klumo::testing
