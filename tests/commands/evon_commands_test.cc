// register, unregister, list, apply and unapply.
#include <fstream>

#include "account_fixture.h"

namespace klumo::testing {
namespace {

// Runs the commands that manage evons against a fake controller and compares requests, output and
// exit status with exact text. Tests on EvonCommands start logged in, whereas those on AccountTest
// start without a login and call loginAs where they need one, so that the order of the checks can
// be seen. Status 0 covers success and usage errors, 1 a missing login or a failed request, and 2
// an unusable hosts file. Request ids are numbered from 0 within a test, across all its runs.
class EvonCommands : public AccountTest {
 protected:
  void SetUp() override { loginAs("AK", "SK"); }
};

TEST_F(EvonCommands, RegisterSendsTheUpperCasedModeAndPrintsTheRecord) {
  struct Case {
    std::vector<std::string> args;
    std::string body, out;
  };
  const Case cases[] = {
      {{"register", "app1", "-m", "protected", "-d", "my <first> app"},
       R"({"name":"app1","mode":"PROTECTED","desc":"my \u003cfirst\u003e app"})",
       "Registering evon app1...\nEvon name:\t app1\nAccess mode:\t PROTECTED\n"
       "Description:\t my <first> app\n\n"},
      {{"register", "app2", "extra"},
       R"({"name":"app2","mode":"PRIVATE"})",
       "Registering evon app2...\nEvon name:\t app2\nAccess mode:\t PRIVATE\nDescription:\t \n\n"},
      {{"register", "--mode=Shared", "app3"},
       R"({"name":"app3","mode":"SHARED"})",
       "Registering evon app3...\nEvon name:\t app3\nAccess mode:\t SHARED\nDescription:\t \n\n"},
      // Upper case is Unicode's, not only ASCII's.
      {{"register", "app4", "-m", "priv\u00e9e-\u03b1\u0444"},
       "{\"name\":\"app4\",\"mode\":\"PRIV\u00c9E-\u0391\u0424\"}",
       "Registering evon app4...\nEvon name:\t app4\nAccess mode:\t PRIV\u00c9E-\u0391\u0424\n"
       "Description:\t \n\n"},
  };
  for (const Case& c : cases) {
    // The reply is empty, so the printed record can come only from the arguments.
    fake.expect("POST", "/v1/evons").reply(200, "");
    CliResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    // The list also holds the requests of earlier cases, so the current one is at the back, and it
    // must not be empty when back() is called.
    auto got = fake.received();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().body, c.body);
    EXPECT_EQ(got.back().header("Content-Type"), "application/json");
    fake.verify();
  }
}

TEST_F(EvonCommands, ControllerRefusalsCarryTheRequestId) {
  // The progress line is printed before the request is sent, so register and unregister leave it
  // on stdout even when refused. The apply and list refusals further down leave stdout empty.
  fake.expect("POST", "/v1/evons").reply(409, R"({"error":"Conflict","desc":"evon app1 exists"})");
  CliResult r = run({"register", "app1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Registering evon app1...\n");
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Error Conflict: evon app1 exists (Request ID: " + reqId(0) + ")\n");

  // The slash in the name is escaped to stay within one path segment, while both messages show the
  // name as typed.
  fake.expect("DELETE", "/v1/evons/gh%2Fost")
      .reply(404, R"({"error":"NotFound","desc":"Resource is not found."})");
  r = run({"unregister", "gh/ost"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Unregistering evon gh/ost...\n");
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Error NotFound: Resource is not found. (Request ID: " + reqId(1) + ")\n");

  // With no description in the reply, the error name takes its place and so appears twice.
  fake.expect("POST", "/v1/evons/other/apply").reply(403, R"({"error":"Forbidden"})");
  r = run({"apply", "other"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Error Forbidden: Forbidden (Request ID: " + reqId(2) + ")\n");

  // This name has a friendly text of its own, which is used because the reply carries no
  // description.
  fake.expect("GET", "/v1/evons").reply(504, R"({"error":"Gateway Timeout"})");
  r = run({"list"});
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Error Gateway Timeout: Your request was timeout, please check your network and try "
            "again (Request ID: " +
                reqId(3) + ")\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(EvonCommands, UnregisterApplyAndUnapply) {
  struct Case {
    std::vector<std::string> args;
    std::string method, target, out;
  };
  // Words after the name are ignored. A space in the name becomes %20 in the path, not a plus
  // sign.
  const Case cases[] = {
      {{"unregister", "app1", "more"},
       "DELETE",
       "/v1/evons/app1",
       "Unregistering evon app1...\nUnregister evon app1 succeed.\n"},
      {{"apply", "their app"},
       "POST",
       "/v1/evons/their%20app/apply",
       "Apply evon their app success\n"},
      {{"unapply", "theirs", "x"},
       "POST",
       "/v1/evons/theirs/unapply",
       "Unapply evon theirs success\n"},
  };
  for (const Case& c : cases) {
    fake.expect(c.method, c.target).reply(200, "");
    CliResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    fake.verify();
  }
  auto got = fake.received();
  // The size has to be right before got[1] is read. That entry is the apply request: a POST
  // without a body, marked as a form rather than as the JSON that register sends.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].body, "");
  EXPECT_EQ(got[1].header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(EvonCommands, ListPrintsTheTableInTheControllersOrder) {
  // The names are out of alphabetical order to show that the rows are not sorted, and the unknown
  // field "other" is ignored.
  fake.expect("GET", "/v1/evons")
      .reply(200, R"([{"name":"zeta","mode":"PRIVATE","desc":"last but first"},
                     {"name":"service-two","mode":"PUBLIC","desc":""},
                     {"name":"a","mode":"PROTECTED","desc":"x","other":1}])");
  CliResult r = run({"list", "ignored"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A column is as wide as its longest cell plus 6: "service-two" gives 11 + 6 = 17 and
  // "PROTECTED" 9 + 6 = 15. Padding stays in place before an empty description.
  EXPECT_EQ(r.out,
            "Name             Mode           Desc\n"
            "zeta             PRIVATE        last but first\n"
            "service-two      PUBLIC         \n"
            "a                PROTECTED      x\n");

  // An empty array and null both print the header alone, and with no rows the widths come from the
  // titles: 4 + 6 = 10.
  for (const char* body : {"[]", "null"}) {
    fake.expect("GET", "/v1/evons").reply(200, body);
    r = run({"list"});
    EXPECT_EQ(r.out, "Name      Mode      Desc\n") << body;
  }
}

// Which check comes first when both the name and the login are missing.
TEST_F(AccountTest, UsageAndLoginChecksInTheirOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string out;  // without the help that follows a usage error
    bool usage;
    std::string err;
  };
  const std::string notLoggedIn = "Please login with access key/secret key first.\n";
  // Nobody is logged in yet. register and unregister look for the name first and print usage;
  // apply and unapply look for the login first, so the missing name is not mentioned.
  const Case cases[] = {
      {{"register"}, "Missing evon name.\n\n", true, ""},
      {{"unregister"}, "Missing evon name.\n\n", true, ""},
      {{"apply"}, "", false, notLoggedIn},
      {{"unapply"}, "", false, notLoggedIn},
      {{"register", "app1"}, "", false, notLoggedIn},
      {{"list"}, "", false, notLoggedIn},
  };
  for (const Case& c : cases) {
    CliResult r = run(c.args);
    std::string help = c.usage ? helpOf(c.args[0]) : "";
    EXPECT_EQ(r.status, c.usage ? 0 : 1) << c.args[0];
    EXPECT_EQ(r.out, c.out + help) << c.args[0];
    EXPECT_EQ(withoutDatePrefix(r.err), c.err) << c.args[0];
  }
  // With a login in place, the same bare commands get as far as the name check.
  loginAs("AK", "SK");
  for (const char* command : {"apply", "unapply"}) {
    CliResult r = run({command});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Missing evon name, run `klumoctl list` to find one.\n\n" + helpOf(command));
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(AccountTest, TheHostsConfigFileIsCheckedBeforeTheLogin) {
  // The file is not created, and there is no login either, so status 2 instead of 1 shows which
  // check came first.
  std::string missing = home.path() + "/missing.json";
  CliResult r = runCli({"list", "--hosts_config", missing}, vars);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Read hostsConfigFile error: open " + missing + ": no such file or directory\n");

  // --local wins over the file, which is then not read.
  r = runCli({"--local", "list", "--hosts_config", missing}, vars);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err), "Please login with access key/secret key first.\n");

  // A directory can be opened but not read, so the message says "read" where the missing file gave
  // "open".
  r = runCli({"region", "--hosts_config", home.path()}, vars);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Read hostsConfigFile error: read " + home.path() + ": is a directory\n");

  // null is valid JSON but not an accepted configuration. The stream is a temporary, so the file
  // is written and closed before the command reads it.
  std::string nul = home.path() + "/null.json";
  { std::ofstream(nul) << "null"; }
  r = runCli({"image", "--hosts_config", nul}, vars);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(
      withoutDatePrefix(r.err),
      "Unmarshal hostsConfigFile error: json: cannot unmarshal null into value of type env\n");
}

TEST_F(AccountTest, AnEmptyControllerUrlFailsTheRequest) {
  loginAs("AK", "SK");
  // The file sets no controller URL, and its Lumo-Host value does not fill the gap. The request
  // address is then just the path, which has no scheme. As this is not a service error, its text
  // appears twice.
  std::string empty = home.path() + "/empty.json";
  { std::ofstream(empty) << R"({"Lumo-Host":"ignored:1"})"; }
  CliResult r = runCli({"--hosts_config", empty, "list"}, vars);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // No request left the process, so the id is known only from the message.
  const std::string want =
      "Error Get \"/v1/evons\": unsupported protocol scheme \"\": Get \"/v1/evons\": unsupported "
      "protocol scheme \"\" (Request ID: ";
  std::string err = withoutDatePrefix(r.err);
  // The request id is 16 characters and the closing ")\n" is 2. Checking the length first keeps
  // the substr calls below in range, since substr throws when it starts past the end.
  ASSERT_EQ(err.size(), want.size() + 16 + 2) << err;
  EXPECT_EQ(err.substr(0, want.size()), want);
  EXPECT_EQ(err.substr(want.size() + 16), ")\n");
}

TEST_F(AccountTest, AForeignOrDamagedCredentialFileAsksForALogin) {
  loginAs("AK", "SK");
  // The changed key goes into a copy, so the run after this one uses the original key again and
  // fails because the file is empty, not because of the key.
  auto other = vars;
  other["KLUMOCTL_STORE_KEY"] = "another key 16by";
  // The credential file is intact but was stored under a different key, and this is reported just
  // like having no login.
  CliResult r = runCli({"--hosts_config", hosts, "list"}, other);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err), "Please login with access key/secret key first.\n");
  { std::ofstream(credFile(), std::ios::trunc) << ""; }
  r = run({"list"});
  EXPECT_EQ(withoutDatePrefix(r.err), "Please login with access key/secret key first.\n");
  // Both failures happen before the controller is contacted.
  EXPECT_TRUE(fake.received().empty());
}

}  // namespace
}  // namespace klumo::testing
