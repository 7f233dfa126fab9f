#include "commands/login/password_reader.h"

#include <termios.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>

namespace klumo::commands {

namespace {

constexpr int kMaxKeystrokes = 512;

// Puts a terminal into raw mode and restores its previous settings when it
// goes out of scope, on every path out of the read.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) {
      err_ = errno;
      return;
    }
    // Applied at once: answers typed ahead are kept, not flushed.
    struct termios raw = saved_;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &raw) != 0) {
      err_ = errno;
      return;
    }
    active_ = true;
  }
  ~RawMode() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  int error() const { return err_; }

 private:
  int fd_;
  struct termios saved_ {};
  bool active_ = false;
  int err_ = 0;
};

Result<std::string> readAnswer(std::istream& in) {
  std::string answer;
  for (int keystrokes = 0; keystrokes <= kMaxKeystrokes; ++keystrokes) {
    int c = in.get();
    if (c == std::char_traits<char>::eof()) return newError("end of input");
    switch (c) {
      case 8:
      case 127:
        if (!answer.empty()) answer.pop_back();
        break;
      case '\r':
      case '\n':
        return answer;
      case 3:
        return newError("interrupted");
      case 0:
        break;
      default:
        answer += static_cast<char>(c);
    }
  }
  return newError("maximum length exceeded");
}

}  // namespace

Result<std::string> readPassword(const InStream& in, std::ostream& out) {
  if (in.stream == nullptr) return newError("no input");
  if (!in.isTerminal) return readAnswer(*in.stream);
  Result<std::string> answer;
  {
    RawMode raw(in.fd);
    if (raw.error() != 0) return newError(std::string("terminal: ") + std::strerror(raw.error()));
    answer = readAnswer(*in.stream);
  }
  // Raw mode also stopped the terminal from moving to a new line.
  out << '\n';
  out.flush();
  return answer;
}

}  // namespace klumo::commands
