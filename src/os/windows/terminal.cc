#include "os/terminal.h"

#include <io.h>
#include <windows.h>

namespace klumo::os {

struct RawInput::Saved {
  HANDLE console = INVALID_HANDLE_VALUE;
  DWORD mode = 0;
};

RawInput::RawInput(int fd) {
  auto saved = std::make_unique<Saved>();
  saved->console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (!GetConsoleMode(saved->console, &saved->mode)) {
    error_ = "not a console (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  // No echo, no line editing, and Ctrl-C read as the byte 3 rather than
  // ending the process, so that the settings always come back.
  DWORD raw = saved->mode &
              ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
  if (!SetConsoleMode(saved->console, raw)) {
    error_ = "cannot switch the console (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  saved_ = std::move(saved);
}

RawInput::~RawInput() {
  if (saved_) SetConsoleMode(saved_->console, saved_->mode);
}

}  // namespace klumo::os
