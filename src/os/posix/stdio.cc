#include "os/stdio.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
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

std::istream& standardIn() { return std::cin; }
std::ostream& standardOut() { return std::cout; }
std::ostream& standardErr() { return std::cerr; }

}  // namespace klumo::os
