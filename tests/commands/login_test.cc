#include <fcntl.h>
#include <sys/stat.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "account_fixture.h"
#include "shell/build_settings.h"

namespace klumo::testing {
namespace {

using Login = AccountTest;

const std::string kIntro =
    "Login with your access key and secret key to proceed with evon.\n"
    "If you don't have the required credentials, navigate to " + commands::settings::keysURL() +
    " to create one.\n";

TEST_F(Login, SettlesThePairInEachOfItsWays) {
  struct Case {
    std::vector<std::string> args;
    std::string in;
    std::string out;
    std::string ak, sk;
  };
  const Case cases[] = {
      {{"login", "-u", " A ", "--sk", "\tB \n"}, "", "login success\n", "A", "B"},
      {{"login", "--ak", " A "}, " S \n", "Secret key: \nlogin success\n", "A", "S"},
      {{"login", "-p", " S "}, " A \n", "Access key: \nlogin success\n", "A", "S"},
      {{"login", " A ", " S "}, "", "login success\n", " A ", " S "},
      {{"login", "ignored"}, " A \n S \n", kIntro + "Access key: \nSecret key: \nlogin success\n",
       "A", "S"},
      {{"login"}, "A\r\nS\r\n", kIntro + "Access key: \nSecret key: \nlogin success\n", "A", "S"},
      {{"login", "-u", "A", "-p", "B", "X", "Y"}, "", "login success\n", "A", "B"},
      {{"login", "X", "Y", "Z"}, "A\nS\n", kIntro + "Access key: \nSecret key: \nlogin success\n",
       "A", "S"},
      // Pasted or typed with an input method: no-break, ideographic and em
      // spaces are white space too; other letters at the ends stay.
      {{"login", "-u", "\u00a0\u5bc6A\u3000", "-p", " B\u9470\u2003"}, "", "login success\n",
       "\u5bc6A", "B\u9470"},
      {{"login", "-u", "A"}, "\u3000S\u00a0\n", "Secret key: \nlogin success\n", "A", "S"},
  };
  for (const Case& c : cases) {
    fake.expect("GET", "/v1/regions").reply(200, "[]");
    CliResult r = run(c.args, c.in);
    EXPECT_EQ(r.status, 0) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, "") << c.args.back();
    auto pair = stored();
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
    std::string in, out, err;
  } cases[] = {
      {{"login"}, "", kIntro + "Access key: \n", "Failed to read email from command-line.\n"},
      {{"login"}, "AK without line break", kIntro + "Access key: \n",
       "Failed to read email from command-line.\n"},
      {{"login", "-u", "AK"}, "", "Secret key: \n", "Failed to read password from command-line.\n"},
      {{"login", "-u", "AK"}, "ab\x03" "cd\n", "Secret key: \n",
       "Failed to read password from command-line.\n"},
  };
  for (const Case& c : cases) {
    CliResult r = run(c.args, c.in);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(withoutDatePrefix(r.err), c.err);
    EXPECT_FALSE(std::filesystem::exists(credFile()));
  }
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(Login, ARefusedPairDoesNotReplaceTheWorkingOne) {
  // With no pair before, the refused one is not kept.
  fake.expect("GET", "/v1/regions").reply(401, R"({"error":"unauthorized"})");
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
  EXPECT_EQ(withoutDatePrefix(r.err), "Invalid ak sk (Request ID: " + reqId(2) + ")\n");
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
  for (int i = 0; i < 2; ++i) {
    CliResult r = run({"login", "AK", "SK"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "login success\n");
  }
  // No controller at all.
  TempDir other;
  std::string unreachable = other.path() + "/hosts.json";
  {
    std::ofstream(unreachable) << R"({"lumo-controller":"http://127.0.0.1:1"})";
  }
  CliResult r = runCli({"--hosts_config", unreachable, "login", "AK2", "SK2"}, vars);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "login success\n");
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
  blocked["HOME"] = credFile();
  r = runCli({"--hosts_config", hosts, "login", "AK", "SK"}, blocked);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err), "mkdir " + credFile() + ": not a directory\n");

  // No store key in this world.
  auto keyless = vars;
  keyless.erase("KLUMOCTL_STORE_KEY");
  r = runCli({"--hosts_config", hosts, "login", "AK3", "SK3"}, keyless);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err),
            "no credential store key: set KLUMOCTL_STORE_KEY or install the key file\n");
  EXPECT_EQ(stored().value.AccessKey, "AK");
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
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err), "remove " + credFile() + ": no such file or directory\n");
  r = run({"list"});
  EXPECT_EQ(withoutDatePrefix(r.err), "Please login with access key/secret key first.\n");
}

TEST_F(Login, BothKeyVariablesStandInForTheCredentialFile) {
  auto accessKeyOf = [this](size_t i) {
    std::string auth = fake.received().at(i).header("Authorization");
    return auth.substr(0, auth.find(':'));
  };
  // Both set: used, whatever stands where the credential file belongs.
  vars["KLUMOCTL_ACCESS_KEY"] = "ENVAK";
  vars["KLUMOCTL_SECRET_KEY"] = "ENVSK";
  std::filesystem::create_directories(home.path() + "/.klumoctl");
  ASSERT_EQ(::mkfifo(credFile().c_str(), 0600), 0);
  fake.expect("GET", "/v1/evons").reply(200, "[]");
  EXPECT_EQ(run({"list"}).status, 0);
  EXPECT_EQ(accessKeyOf(0), "Kelto ENVAK");
  std::filesystem::remove(credFile());

  // login and logout still work on the file, and login checks the pair it stored.
  fake.expect("GET", "/v1/regions").reply(200, "[]");
  EXPECT_EQ(run({"login", "FILEAK", "FILESK"}).out, "login success\n");
  EXPECT_EQ(accessKeyOf(1), "Kelto FILEAK");
  EXPECT_EQ(stored().value.AccessKey, "FILEAK");
  fake.expect("GET", "/v1/evons").reply(200, "[]");
  EXPECT_EQ(run({"list"}).status, 0);
  EXPECT_EQ(accessKeyOf(2), "Kelto ENVAK");

  // One of them empty or unset: the file, as without them.
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"KLUMOCTL_SECRET_KEY", ""},
                                    {"KLUMOCTL_ACCESS_KEY", ""}}) {
    vars["KLUMOCTL_ACCESS_KEY"] = "ENVAK";
    vars["KLUMOCTL_SECRET_KEY"] = "ENVSK";
    vars[name] = value;
    fake.expect("GET", "/v1/evons").reply(200, "[]");
    EXPECT_EQ(run({"list"}).status, 0);
    EXPECT_EQ(accessKeyOf(fake.received().size() - 1), "Kelto FILEAK") << name;
  }
  vars.erase("KLUMOCTL_SECRET_KEY");
  EXPECT_EQ(run({"logout"}).status, 0);
  EXPECT_EQ(withoutDatePrefix(run({"list"}).err),
            "Please login with access key/secret key first.\n");
  fake.verify();
}

// The secret-key prompt on a real terminal: nothing of the answer is shown
// and the terminal is as before afterwards.
TEST_F(Login, TheSecretPromptOnATerminalShowsNothing) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  __gnu_cxx::stdio_filebuf<char> buf(slave, std::ios::in, 1);
  std::istream terminal(&buf);
  struct termios before {};
  ::tcgetattr(slave, &before);

  fake.expect("GET", "/v1/regions").reply(200, "[]");
  CliRun cli;
  cli.args = {"--hosts_config", hosts, "login", "-u", "AK"};
  cli.env = vars;
  cli.customize = [&](commands::Env& env) { env.in = {&terminal, slave, true}; };
  CliResult r;
  std::thread program([&] { r = runCli(cli); });

  // Type only once echo is off, as a person would after the prompt.
  bool raw = false;
  for (int i = 0; i < 2000 && !raw; ++i) {
    struct termios now {};
    ::tcgetattr(slave, &now);
    raw = (now.c_lflag & (ECHO | ICANON)) == 0;
    if (!raw) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(raw);
  ASSERT_EQ(::write(master, "S3cr\x7fret\r", 9), 9);
  program.join();

  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Secret key: \n\nlogin success\n");
  EXPECT_EQ(stored().value.SecretKey, "S3cret");
  struct termios after {};
  ::tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  // Nothing reached the screen.
  int flags = ::fcntl(master, F_GETFL);
  ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
  char shown[64];
  EXPECT_LE(::read(master, shown, sizeof shown), 0);
  ::close(master);
}

}  // namespace
}  // namespace klumo::testing
