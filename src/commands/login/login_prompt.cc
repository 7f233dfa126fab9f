#include "commands/login/login_prompt.h"

#include "commands/login/password_reader.h"
#include "shell/errors.h"
#include "shell/session.h"

namespace klumo::commands {

Result<std::string> usrFromCommandline(shell::Session& s) {
  s.logger.print("Access key: ");
  Error failed =
      shell::newEvonCliError(shell::kErrLocal, "Failed to read email from command-line.");
  if (s.env.in.stream == nullptr) return failed;
  Reader& in = *s.env.in.stream;
  std::string line;
  for (int c = in.get(); c >= 0; c = in.get()) {
    line += static_cast<char>(c);
    if (c == '\n') return line;
  }
  return failed;
}

Result<std::string> pwdFromCommandline(shell::Session& s) {
  s.logger.print("Secret key: ");
  Result<std::string> answer = readPassword(s.env.in, *s.env.out.stream);
  if (!answer.ok())
    return shell::newEvonCliError(shell::kErrLocal, "Failed to read password from command-line.");
  return answer;
}

}  // namespace klumo::commands
