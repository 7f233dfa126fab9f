/*
 * Answers both terminal questions with one pair of functions per platform: the C runtime and
 * console API on Windows, isatty and an ioctl elsewhere.
 */
#include "base/terminal.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace klumo {

#ifdef _WIN32

bool isTerminal(int fd) { return fd >= 0 && ::_isatty(fd) != 0; }

size_t terminalWidth(int fd) {
  if (fd < 0) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(h, &info)) return 0;
  // Both edges are inclusive: columns 0 to 79 give 79 - 0 + 1 = 80.
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

#else

bool isTerminal(int fd) { return fd >= 0 && ::isatty(fd) == 1; }

size_t terminalWidth(int fd) {
  struct winsize ws {};
  if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

#endif

}  // namespace klumo
