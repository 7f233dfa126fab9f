#include "os/stdio.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

namespace klumo::os {

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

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
