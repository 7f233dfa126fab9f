#include "os/stdio.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <iostream>
#include <streambuf>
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

// A console stream: UTF-8 text collected and handed to the console whole.
class ConsoleBuf : public std::streambuf {
 public:
  explicit ConsoleBuf(int fd) : fd_(fd) {}

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending_ += static_cast<char>(c);
    if (pending_.size() >= 4096) flushWhole();
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<size_t>(n));
    if (pending_.size() >= 4096) flushWhole();
    return n;
  }
  int sync() override { return flushWhole() ? 0 : -1; }

 private:
  bool flushWhole() {
    size_t n = wholeCharacters(pending_);
    bool ok = !writeAll(fd_, std::string_view(pending_).substr(0, n));
    pending_.erase(0, n);
    return ok;
  }

  int fd_;
  std::string pending_;
};

std::ostream& outputStream(int fd, std::ostream& plain) {
  if (isConsole(handleOf(fd))) {
    static ConsoleBuf* bufs[3] = {};
    static std::ostream* streams[3] = {};
    if (streams[fd] == nullptr) {
      bufs[fd] = new ConsoleBuf(fd);
      streams[fd] = new std::ostream(bufs[fd]);
    }
    return *streams[fd];
  }
  _setmode(fd, _O_BINARY);
  return plain;
}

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

std::istream& standardIn() {
  _setmode(0, _O_BINARY);
  return std::cin;
}
std::ostream& standardOut() { return outputStream(1, std::cout); }
std::ostream& standardErr() { return outputStream(2, std::cerr); }

}  // namespace klumo::os
