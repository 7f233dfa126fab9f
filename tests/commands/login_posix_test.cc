// login where it needs POSIX: a FIFO in the credential file's place, and a
// real terminal (a pseudo-terminal of the test's own).
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "account_fixture.h"
#include "support/fd_reader.h"

namespace klumo::testing {
namespace {

using Login = AccountTest;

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
  testing::FdReader terminal(slave);
  struct termios before {};
  ::tcgetattr(slave, &before);

  fake.expect("GET", "/v1/regions").reply(200, "[]");
  CliRun cli;
  cli.args = {"--hosts_config", hosts, "login", "-u", "AK"};
  cli.env = vars;
  cli.customize = [&](shell::Env& env) { env.in = {&terminal, slave, true}; };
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
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace klumo::testing
