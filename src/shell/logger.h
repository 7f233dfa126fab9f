// The command-output logger: results, prompts and success messages go to
// standard output through it, one write per message, no prefix or date. On
// a terminal the control characters of the text are made visible (outside
// text must not steer the terminal); elsewhere the bytes pass unchanged.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/byte_streams.h"

namespace klumo::shell {

class Logger {
 public:
  Logger(Writer* out, bool terminal) : out_(out), terminal_(terminal) {}

  // Writes `text`, adding a line break when it does not end with one.
  void print(std::string_view text) const;
  // Writes the parts joined by single blanks and one line break.
  void println(std::initializer_list<std::string_view> parts) const;

 private:
  void write(std::string_view text) const;

  Writer* out_;
  bool terminal_;
};

struct Env;

// The process's standard log on standard error: "2006/01/02 15:04:05 " in
// local time, then the text, a line break added when missing; one write. On
// a terminal the text's control characters are made visible.
void writeStdLogLine(const Env& env, const std::string& text);

}  // namespace klumo::shell
