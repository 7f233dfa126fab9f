#include "commands/login/password_reader.h"

#include "os/terminal.h"

namespace klumo::commands {

namespace {

constexpr int kMaxKeystrokes = 512;

Result<std::string> readAnswer(Reader& in) {
  std::string answer;
  for (int keystrokes = 0; keystrokes <= kMaxKeystrokes; ++keystrokes) {
    int c = in.get();
    if (c < 0) return newError("end of input");
    switch (c) {
      case 8:
      case 127:
        if (!answer.empty()) answer.pop_back();
        break;
      case '\r':
      case '\n': return answer;
      case 3: return newError("interrupted");
      case 0: break;
      default: answer += static_cast<char>(c);
    }
  }
  return newError("maximum length exceeded");
}

}  // namespace

Result<std::string> readPassword(const shell::InStream& in, Writer& out) {
  if (in.stream == nullptr) return newError("no input");
  if (!in.isTerminal) return readAnswer(*in.stream);
  Result<std::string> answer;
  {
    os::RawInput raw(in.fd);
    if (!raw.error().empty()) return newError("terminal: " + raw.error());
    answer = readAnswer(*in.stream);
  }
  // Raw mode also stopped the terminal from moving to a new line.
  out.write("\n");
  return answer;
}

}  // namespace klumo::commands
