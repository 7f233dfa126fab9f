// deploy: its checks in order, the create request and the two history forms.
#include "account_fixture.h"
#include "aligned_row.h"

namespace klumo::testing {
namespace {

// Runs the deploy command through the whole command line and compares exit status, stdout and
// stderr with exact text, while a fake controller stands in for the service. A test scripts the
// reply with fake.expect, calls run, then looks at the output and, where it matters, at the body
// that was sent. SetUp logs in before each test, so the logged-out case has to hide that login.
// Usage errors go to stdout with status 0, while a missing login or a controller refusal goes to
// stderr with status 1.
class DeployCommand : public AccountTest {
 protected:
  void SetUp() override { loginAs("AK", "SK"); }
};

TEST_F(DeployCommand, NotLoggedInComesFirst) {
  // The login is looked up under HOME, so an empty directory hides the one SetUp made without
  // deleting it.
  TempDir otherHome;
  vars["HOME"] = otherHome.path();
  // A bare deploy would otherwise be a usage error with status 0, so status 1 for it shows that
  // the login is checked before the arguments.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"deploy"}, {"deploy", "app1", "--all"}}) {
    CliResult r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(withoutDatePrefix(r.err), "Please login with access key/secret key first.\n");
  }
}

TEST_F(DeployCommand, ChecksInOrderBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string region = "Missing `--region <region>`, run `klumoctl region` to find one.";
  const std::string expect = "Missing `--expect <num>`.";
  // Where several things are missing, the message tells which check runs first: name, version,
  // region, then count. With "deploy app1 -e 3" both version and region are absent and the version
  // is reported. An empty --id or a lone --all does not replace the name.
  const std::vector<Case> cases = {
      {{"deploy"}, "Missing evon name, run `klumoctl list` to find one."},
      {{"deploy", "--id", ""}, "Missing evon name, run `klumoctl list` to find one."},
      {{"deploy", "--all"}, "Missing evon name, run `klumoctl list` to find one."},
      {{"deploy", "app1", "-e", "3"},
       "Missing version number, run `klumoctl version app1` to find one"},
      {{"deploy", "app1", "v1", "-e", "3"}, region},
      {{"deploy", "app1", "v1", "-r", "z0"}, expect},
      // The count must be a word of its own.
      {{"deploy", "app1", "v1", "-r", "z0", "--expect=3"}, expect},
      {{"deploy", "app1", "v1", "-r", "z0", "-e3"}, expect},
  };
  const std::string help = helpOf("deploy");
  for (const Case& c : cases) {
    CliResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.message;
    EXPECT_EQ(r.out, c.message + "\n\n" + help);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(DeployCommand, CreateSendsTheCountAndPrintsTheHints) {
  struct Case {
    std::vector<std::string> args;
    std::string body;
  };
  // The first case puts the flags after the names and adds a word that is ignored. The second puts
  // a flag before them and shows that an explicit count of 0 is sent as 0, not taken for a missing
  // one.
  const std::vector<Case> cases = {
      {{"deploy", "app1", "v2", "--region", "z0", "--expect", "3", "extra"},
       R"({"verstr":"v2","region":"z0","expect":3})"},
      {{"deploy", "-e", "0", "app1", "v2", "-r", "z0"},
       R"({"verstr":"v2","region":"z0","expect":0})"},
  };
  for (const Case& c : cases) {
    fake.expect("POST", "/v1/evons/app1/deployments").reply(200, R"({"deployment_id":"d-9"})");
    CliResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Deploy success\n"
              "Please run `klumoctl deploy app1 --id d-9` to view you deploy\n"
              "Please run `klumoctl release app1 v2 -d` to view you release\n");
    EXPECT_EQ(r.err, "");
    // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
    // sent. The list grows over the loop, which makes the last entry the request of the current
    // case.
    ASSERT_FALSE(fake.received().empty());
    EXPECT_EQ(fake.received().back().body, c.body);
    fake.verify();
  }
}

TEST_F(DeployCommand, HistoryInCreationOrder) {
  // --all wins over --id; the list comes back out of order and in mixed offsets.
  fake.expect("GET", "/v1/evons/app1/deployments").reply(200, R"([
        {"deployment_id":"d2","verstr":"v2","region":"z0","origin":1,"expect":3,
         "ctime":"2016-10-17T09:30:00+08:00","status":"running","message":"ok"},
        {"deployment_id":"d1","verstr":"v1","region":"z0","origin":0,"expect":1,
         "ctime":"2016-10-17T01:00:00Z","status":"done","message":""},
        {"deployment_id":"d3","verstr":"v2","region":"z1","expect":12,
         "ctime":"2016-10-16T21:00:00.5-05:00","status":"failed","message":"no capacity"}])");
  // Neither the id, the version v9 nor the region zz narrows the result: the plain list is
  // requested and all three rows are printed.
  CliResult r = run({"deploy", "app1", "--all", "--id", "d2", "v9", "-r", "zz"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A width is the longest cell of its column plus 6: "Version" gives 7 + 6 = 13 and a
  // 19-character time gives 25. Message is the last column and has no width.
  const std::vector<size_t> w = {13, 12, 12, 25, 8, 13};
  // Rows are sorted by instant but show the time as written in its own offset, without the
  // fraction. In UTC d1 is 01:00, d2 is 01:30 and d3 is 02:00:00.5 on the 17th, so d3 comes last
  // although its printed date is the earliest.
  EXPECT_EQ(r.out,
            row(w, {"Version", "Expect", "Region", "Created", "Id", "Status", "Message"}) +
                row(w, {"v1", "1", "z0", "2016-10-17 01:00:00", "d1", "done", ""}) +
                row(w, {"v2", "3", "z0", "2016-10-17 09:30:00", "d2", "running", "ok"}) +
                row(w, {"v2", "12", "z1", "2016-10-16 21:00:00", "d3", "failed", "no capacity"}));
  EXPECT_EQ(r.err, "");
}

TEST_F(DeployCommand, EmptyHistoryPrintsTheHint) {
  // A null body counts as an empty list, so the result is a hint on stdout and status 0 rather
  // than a decoding error.
  fake.expect("GET", "/v1/evons/app1/deployments").reply(200, "null");
  CliResult r = run({"deploy", "app1", "-a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "please run `klumoctl deploy <evon> <verstr> --region <region> --expect <num>` to deploy one "
      "version\n");
}

TEST_F(DeployCommand, OneDeployment) {
  // The slash in the id is escaped to keep it inside one path segment; the table prints it
  // unescaped.
  fake.expect("GET", "/v1/evons/app1/deployments/d%2F1")
      .reply(
          200,
          R"({"deployment_id":"d/1","verstr":"v1","region":"z0","expect":2,"status":"pending"})");
  CliResult r = run({"deploy", "app1", "--id", "d/1"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<size_t> w = {13, 12, 12, 25, 9, 13};
  // The reply has neither ctime nor message. The missing time prints as the zero time of year 1,
  // still 19 characters wide, and the missing message as an empty cell.
  EXPECT_EQ(r.out, row(w, {"Version", "Expect", "Region", "Created", "Id", "Status", "Message"}) +
                       row(w, {"v1", "2", "z0", "0001-01-01 00:00:00", "d/1", "pending", ""}));
}

TEST_F(DeployCommand, RefusalsCarryTheRequestId) {
  fake.expect("GET", "/v1/evons/app1/deployments/d0")
      .reply(404, R"({"error":"NotFound","desc":"deployment d0 is not found"})");
  CliResult r = run({"deploy", "app1", "-i", "d0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Error NotFound: deployment d0 is not found (Request ID: " + reqId(0) + ")\n");

  // The region name is not checked locally: zz is posted and the controller refuses it. This is
  // the second request of the test, hence reqId(1) below.
  fake.expect("POST", "/v1/evons/app1/deployments")
      .reply(400, R"({"error":"BadRequest","desc":"no such region"})");
  r = run({"deploy", "app1", "v1", "-r", "zz", "-e", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Error BadRequest: no such region (Request ID: " + reqId(1) + ")\n");
}

}  // namespace
}  // namespace klumo::testing
