#include "commands/login/password_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/fd_reader.h"

namespace klumo::commands {
namespace {

// A pseudo-terminal whose slave side is the reader's input.
class Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    stream = std::make_unique<testing::FdReader>(slave);
  }
  void TearDown() override {
    ::close(slave);
    ::close(master);
  }
  struct termios modes() const {
    struct termios t {};
    ::tcgetattr(slave, &t);
    return t;
  }
  // Waits until the reader has switched the terminal to raw mode, so that the
  // typed text meets the mode under test and not the one before it.
  bool waitForRawMode() const {
    for (int i = 0; i < 2000; ++i) {
      if ((modes().c_lflag & (ECHO | ICANON)) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void type(const std::string& s) const {
    ASSERT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // What the terminal shows: everything written to the slave side so far.
  std::string screen() const {
    std::string shown;
    char b[256];
    struct pollfd p {
      master, POLLIN, 0
    };
    while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
      ssize_t n = ::read(master, b, sizeof b);
      if (n <= 0) break;
      shown.append(b, static_cast<size_t>(n));
    }
    return shown;
  }

  int master = -1, slave = -1;
  std::unique_ptr<testing::FdReader> stream;
};

TEST_F(Pty, ReadsWithoutEchoAndRestoresTheTerminal) {
  const tcflag_t before = modes().c_lflag;
  ASSERT_NE(before & ECHO, 0u);
  StringWriter out;
  Result<std::string> got;
  std::thread reader([&] { got = readPassword({stream.get(), slave, true}, out); });
  ASSERT_TRUE(waitForRawMode());
  type("my se\x7fSecret\r");
  reader.join();
  EXPECT_FALSE(got.err) << got.err.text();
  EXPECT_EQ(got.value, "my sSecret");
  EXPECT_EQ(screen(), "") << "nothing of the answer may be shown";
  EXPECT_EQ(out.str(), "\n");
  EXPECT_EQ(modes().c_lflag, before);
}

TEST_F(Pty, CtrlCAbortsAndRestoresTheTerminal) {
  const tcflag_t before = modes().c_lflag;
  StringWriter out;
  Result<std::string> got;
  std::thread reader([&] { got = readPassword({stream.get(), slave, true}, out); });
  ASSERT_TRUE(waitForRawMode());
  type("abc\x03");
  reader.join();
  EXPECT_EQ(got.err.text(), "interrupted");
  EXPECT_EQ(screen(), "");
  EXPECT_EQ(modes().c_lflag, before);
}

TEST(PasswordReaderTerminal, AnInputThatIsNoTerminalFailsToSwitch) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  StringReader in("x\n");
  StringWriter out;
  auto got = readPassword({&in, fds[0], true}, out);
  EXPECT_EQ(got.err.text(), "terminal: Inappropriate ioctl for device");
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace klumo::commands
