// login on a real terminal (a pseudo-terminal of the test's own).
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>

#include <chrono>
#include <thread>

#include "account_fixture.h"

namespace klumo::testing {
namespace {

using Login = AccountTest;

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
