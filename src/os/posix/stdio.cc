#include "os/stdio.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace klumo::os {

bool isTerminal(int fd) { return fd >= 0 && ::isatty(fd) == 1; }

size_t terminalWidth(int fd) {
  struct winsize ws {};
  if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

Error writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return newError(std::string("write: ") + std::strerror(errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

namespace {

class FdWriter final : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override { (void)writeAll(fd_, bytes); }

 private:
  int fd_;
};

// Through stdio's buffer: what a line read takes from a pipe beyond its end
// stays there for the next read.
class StdinReader final : public Reader {
 public:
  int get() override {
    int c = std::getc(stdin);
    return c == EOF ? -1 : c;
  }
};

}  // namespace

Reader& standardIn() {
  static StdinReader in;
  return in;
}
Writer& standardOut() {
  static FdWriter out(1);
  return out;
}
Writer& standardErr() {
  static FdWriter err(2);
  return err;
}

}  // namespace klumo::os
