#include "base/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace klumo {

bool isTerminal(int fd) { return fd >= 0 && ::isatty(fd) == 1; }

size_t terminalWidth(int fd) {
  struct winsize ws {};
  if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

}  // namespace klumo
