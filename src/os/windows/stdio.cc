#include "os/stdio.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "os/windows/wide.h"

namespace klumo::os {

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// The length of data without an unfinished UTF-8 sequence at its end, so
// that a character split between two writes reaches the console whole.
size_t wholeCharacters(std::string_view data) {
  size_t end = data.size();
  size_t back = 0;
  while (back < 4 && back < end &&
         (static_cast<unsigned char>(data[end - 1 - back]) & 0xC0) == 0x80) {
    ++back;
  }
  if (back == end) return end;
  auto lead = static_cast<unsigned char>(data[end - 1 - back]);
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return need > back + 1 ? end - 1 - back : end;
}

// Output to fd. A console gets UTF-8 text in whole characters: the tail of
// a character split between two writes waits for the rest.
class OutputWriter final : public Writer {
 public:
  explicit OutputWriter(int fd) : fd_(fd), console_(isConsole(handleOf(fd))) {
    if (!console_) _setmode(fd, _O_BINARY);
  }
  void write(std::string_view bytes) override {
    if (!console_) {
      (void)writeAll(fd_, bytes);
      return;
    }
    pending_.append(bytes);
    size_t n = wholeCharacters(pending_);
    (void)writeAll(fd_, std::string_view(pending_).substr(0, n));
    pending_.erase(0, n);
  }

 private:
  int fd_;
  bool console_;
  std::string pending_;
};

// Through stdio's buffer, in binary mode: what a line read takes from a pipe
// beyond its end stays there for the next read.
class StdinReader final : public Reader {
 public:
  StdinReader() { _setmode(0, _O_BINARY); }
  int get() override {
    int c = std::getc(stdin);
    return c == EOF ? -1 : c;
  }
};

}  // namespace

bool isTerminal(int fd) { return fd >= 0 && isConsole(handleOf(fd)); }

size_t terminalWidth(int fd) {
  if (fd < 0) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(h, &info)) return 0;
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

Error writeAll(int fd, std::string_view data) {
  HANDLE h = handleOf(fd);
  if (isConsole(h)) {
    // The console shows UTF-16; its code page would garble UTF-8 bytes.
    std::wstring text = windows::toWide(data);
    std::wstring_view rest = text;
    while (!rest.empty()) {
      DWORD n = 0;
      if (!WriteConsoleW(h, rest.data(), static_cast<DWORD>(rest.size()), &n, nullptr) || n == 0) {
        return newError("write: error " + std::to_string(GetLastError()));
      }
      rest.remove_prefix(n);
    }
    return Error();
  }
  while (!data.empty()) {
    DWORD n = 0;
    DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    if (!WriteFile(h, data.data(), chunk, &n, nullptr)) {
      return newError("write: error " + std::to_string(GetLastError()));
    }
    data.remove_prefix(n);
  }
  return Error();
}

Reader& standardIn() {
  static StdinReader in;
  return in;
}
Writer& standardOut() {
  static OutputWriter out(1);
  return out;
}
Writer& standardErr() {
  static OutputWriter err(2);
  return err;
}

}  // namespace klumo::os
