/*
 * Checks how login gets its key pair, stores it and tries it out, and how logout removes it. The
 * pair comes from flags, from two plain words or from prompts, is written to the credential file,
 * and is then tested with one request for the regions. Only a clear refusal by the controller
 * undoes the login; other failures of that request leave the new pair in place. The tests read the
 * file back through the fixture and script the controller's answers before each run that needs
 * one.
 */
#include <filesystem>
#include <fstream>

#include "account_fixture.h"
#include "shell/build_settings.h"

namespace klumo::testing {
namespace {

using Login = AccountTest;

// Expected only when both keys have to be asked for; if a flag supplies one of them, the prompt
// for the other comes without it.
const std::string kIntro =
    "Login with your access key and secret key to proceed with evon.\n"
    "If you don't have the required credentials, navigate to " +
    shell::settings::keysURL() + " to create one.\n";

TEST_F(Login, SettlesThePairInEachOfItsWays) {
  struct Case {
    std::vector<std::string> args;
    std::string in;
    std::string out;
    std::string ak, sk;
  };
  // Flags win over plain words, and plain words count only when there are exactly two: one or
  // three are ignored and both prompts appear. White space at the ends is removed from flags and
  // typed answers, including the "\r" of a "\r\n" line end, but two plain words are stored as
  // given, so " A " keeps its blanks.
  const Case cases[] = {
      {{"login", "-u", " A ", "--sk", "\tB \n"}, "", "login success\n", "A", "B"},
      {{"login", "--ak", " A "}, " S \n", "Secret key: \nlogin success\n", "A", "S"},
      {{"login", "-p", " S "}, " A \n", "Access key: \nlogin success\n", "A", "S"},
      {{"login", " A ", " S "}, "", "login success\n", " A ", " S "},
      {{"login", "ignored"},
       " A \n S \n",
       kIntro + "Access key: \nSecret key: \nlogin success\n",
       "A",
       "S"},
      {{"login"}, "A\r\nS\r\n", kIntro + "Access key: \nSecret key: \nlogin success\n", "A", "S"},
      {{"login", "-u", "A", "-p", "B", "X", "Y"}, "", "login success\n", "A", "B"},
      {{"login", "X", "Y", "Z"},
       "A\nS\n",
       kIntro + "Access key: \nSecret key: \nlogin success\n",
       "A",
       "S"},
      // Pasted or typed with an input method: no-break, ideographic and em
      // spaces are white space too; other letters at the ends stay.
      {{"login", "-u", "\u00a0\u5bc6A\u3000", "-p", " B\u9470\u2003"},
       "",
       "login success\n",
       "\u5bc6A",
       "B\u9470"},
      {{"login", "-u", "A"}, "\u3000S\u00a0\n", "Secret key: \nlogin success\n", "A", "S"},
  };
  for (const Case& c : cases) {
    // Each round must make exactly this one request. The rounds share one credential file, so each
    // also shows that a new login replaces the pair stored before.
    fake.expect("GET", "/v1/regions").reply(200, "[]");
    CliResult r = run(c.args, c.in);
    EXPECT_EQ(r.status, 0) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, "") << c.args.back();
    auto pair = stored();
    // Stops here if the file cannot be read back, since the comparisons below would then say
    // nothing about login.
    ASSERT_TRUE(pair.ok()) << pair.err.text();
    EXPECT_EQ(pair.value.AccessKey, c.ak) << c.args.back();
    EXPECT_EQ(pair.value.SecretKey, c.sk) << c.args.back();
    fake.verify();
  }
  // The check was signed with the new pair and carried a request id.
  auto got = fake.received();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().header("X-Reqid").size(), 16u);
  EXPECT_TRUE(got.back().hasHeader("Authorization"));
}

TEST_F(Login, AnUnreadablePromptStoresNothing) {
  struct Case {
    std::vector<std::string> args;
    // An answer counts only once its line break has arrived, so text cut off by the end of input
    // is refused like no input at all. The control character \x03 makes the secret unreadable even
    // though a line break follows. Its literal is split in two because "\x03cd" would be read as
    // one long hex escape.
    std::string in, out, err;
  } cases[] = {
      {{"login"}, "", kIntro + "Access key: \n", "Failed to read email from command-line.\n"},
      {{"login"},
       "AK without line break",
       kIntro + "Access key: \n",
       "Failed to read email from command-line.\n"},
      {{"login", "-u", "AK"}, "", "Secret key: \n", "Failed to read password from command-line.\n"},
      {{"login", "-u", "AK"},
       "ab\x03"
       "cd\n",
       "Secret key: \n",
       "Failed to read password from command-line.\n"},
  };
  for (const Case& c : cases) {
    CliResult r = run(c.args, c.in);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(withoutDatePrefix(r.err), c.err);
    // Reading fails before anything is saved, so not even the access key given by flag may leave a
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(credFile()));
  }
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(Login, ARefusedPairDoesNotReplaceTheWorkingOne) {
  // With no pair before, the refused one is not kept.
  fake.expect("GET", "/v1/regions").reply(401, R"({"error":"unauthorized"})");
  // The secret differs from the one used later, so a pair wrongly kept from this step could not
  // pass for the good one.
  CliResult r = run({"login", "-u", "AK", "-p", "BADSECRET"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(withoutDatePrefix(r.err), "Invalid ak sk (Request ID: " + reqId() + ")\n");
  EXPECT_FALSE(std::filesystem::exists(credFile()));
  r = run({"list"});
  EXPECT_EQ(withoutDatePrefix(r.err), "Please login with access key/secret key first.\n");

  // A working pair stays in use after a refused one.
  fake.expect("GET", "/v1/regions").reply(200, "[]");
  ASSERT_EQ(run({"login", "GOOD", "SECRET"}).status, 0);
  fake.expect("GET", "/v1/regions").reply(401, R"({"error":"unauthorized"})");
  r = run({"login", "AK", "BADSECRET"});
  // Requests are counted from 0: the first refused login was 0, the list without a login sent
  // none, the good login was 1, and this one is 2.
  EXPECT_EQ(withoutDatePrefix(r.err), "Invalid ak sk (Request ID: " + reqId(2) + ")\n");
  // Login saves the pair before checking it, so a refusal has to bring back the earlier pair and
  // not merely delete the file.
  EXPECT_EQ(stored().value.AccessKey, "GOOD");
  EXPECT_EQ(stored().value.SecretKey, "SECRET");
  fake.expect("GET", "/v1/evons").reply(200, "[]");
  EXPECT_EQ(run({"list"}).status, 0);
  fake.verify();
}

TEST_F(Login, OtherFailuresOfTheCheckStillLogIn) {
  // Only the exact error word unauthorized means refused keys.
  fake.expect("GET", "/v1/regions").reply(401, R"({"error":"Unauthorized"})");
  fake.expect("GET", "/v1/regions").reply(500, R"({"error":"InternalError"})");
  // Two runs, one for each scripted answer: a 401 with a capital U, then a 500.
  for (int i = 0; i < 2; ++i) {
    CliResult r = run({"login", "AK", "SK"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "login success\n");
  }
  // No controller at all.
  TempDir other;
  // Points the controller address at a local port where no server is expected, so the check fails
  // without any HTTP answer.
  std::string unreachable = other.path() + "/hosts.json";
  { std::ofstream(unreachable) << R"({"lumo-controller":"http://127.0.0.1:1"})"; }
  CliResult r = runCli({"--hosts_config", unreachable, "login", "AK2", "SK2"}, vars);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "login success\n");
  // The pair is kept although it could not be checked, so login also works while the controller is
  // out of reach.
  EXPECT_EQ(stored().value.AccessKey, "AK2");
}

TEST_F(Login, StoreAndEndpointFailures) {
  // The pair is saved before the endpoint is read: a bad hosts-config file
  // stops the program with status 2 after saving.
  std::string missing = home.path() + "/none.json";
  CliResult r = runCli({"login", "AK", "SK", "--hosts_config", missing}, vars);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Read hostsConfigFile error: open " + missing + ": no such file or directory\n");
  EXPECT_EQ(stored().value.AccessKey, "AK");

  // A file where the store folder belongs.
  auto blocked = vars;
  // Relies on the credential file written by the step above: it is a regular file, so no folder
  // can be made beneath it.
  blocked["HOME"] = credFile();
  r = runCli({"--hosts_config", hosts, "login", "AK", "SK"}, blocked);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err), "mkdir " + credFile() + ": not a directory\n");

  // No store key in this world.
  auto keyless = vars;
  // Without the store key the pair cannot be saved. Login must fail and leave the earlier file
  // alone, which is why AK and not AK3 is read back below.
  keyless.erase("KLUMOCTL_STORE_KEY");
  r = runCli({"--hosts_config", hosts, "login", "AK3", "SK3"}, keyless);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err),
            "no credential store key: set KLUMOCTL_STORE_KEY or install the key file\n");
  EXPECT_EQ(stored().value.AccessKey, "AK");
  // All three runs end before the check, so the controller hears nothing.
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(Login, LogoutRemovesThePairOnce) {
  loginAs("AK", "SK");
  CliResult r = run({"logout"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(std::filesystem::exists(credFile()));
  r = run({"logout"});
  // Logging out twice is an error and not a silent success, because the file to remove is already
  // gone.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err), "remove " + credFile() + ": no such file or directory\n");
  r = run({"list"});
  EXPECT_EQ(withoutDatePrefix(r.err), "Please login with access key/secret key first.\n");
}

}  // namespace
}  // namespace klumo::testing
