#include "os/terminal.h"

#include <termios.h>

#include <cerrno>
#include <cstring>

namespace klumo::os {

struct RawInput::Saved {
  int fd = -1;
  struct termios settings {};
};

RawInput::RawInput(int fd) {
  auto saved = std::make_unique<Saved>();
  saved->fd = fd;
  if (::tcgetattr(fd, &saved->settings) != 0) {
    error_ = std::strerror(errno);
    return;
  }
  // Applied at once: answers typed ahead are kept, not flushed.
  struct termios raw = saved->settings;
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    error_ = std::strerror(errno);
    return;
  }
  saved_ = std::move(saved);
}

RawInput::~RawInput() {
  if (saved_) ::tcsetattr(saved_->fd, TCSANOW, &saved_->settings);
}

}  // namespace klumo::os
