#include "os/terminal.h"

#include <io.h>
#include <windows.h>

#include <mutex>

namespace klumo::os {

struct RawInput::Saved {
  HANDLE console = INVALID_HANDLE_VALUE;
  DWORD mode = 0;
};

namespace {

// The settings a live RawInput must put back. A Ctrl-C or Ctrl-Break event
// (not the key, which raw input reads as a byte: one sent by another
// program, or Ctrl-Break, which no input mode turns into a key) ends the
// process on the console's own thread: its handler puts them back first.
std::mutex gMu;
const RawInput::Saved* gLive = nullptr;

BOOL WINAPI restoreOnControl(DWORD) {
  std::lock_guard<std::mutex> lock(gMu);
  if (gLive != nullptr) SetConsoleMode(gLive->console, gLive->mode);
  return FALSE;  // not handled: the process ends as it would have
}

}  // namespace

RawInput::RawInput(int fd) {
  auto saved = std::make_unique<Saved>();
  saved->console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (!GetConsoleMode(saved->console, &saved->mode)) {
    error_ = "not a console (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  {
    std::lock_guard<std::mutex> lock(gMu);
    gLive = saved.get();
  }
  SetConsoleCtrlHandler(restoreOnControl, TRUE);
  // No echo, no line editing, and Ctrl-C read as the byte 3 rather than
  // ending the process, so that the settings always come back.
  DWORD raw = saved->mode &
              ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
  if (!SetConsoleMode(saved->console, raw)) {
    error_ = "cannot switch the console (error " + std::to_string(GetLastError()) + ")";
    SetConsoleCtrlHandler(restoreOnControl, FALSE);
    std::lock_guard<std::mutex> lock(gMu);
    gLive = nullptr;
    return;
  }
  saved_ = std::move(saved);
}

RawInput::~RawInput() {
  if (!saved_) return;
  SetConsoleCtrlHandler(restoreOnControl, FALSE);
  std::lock_guard<std::mutex> lock(gMu);
  SetConsoleMode(saved_->console, saved_->mode);
  gLive = nullptr;
}

}  // namespace klumo::os
