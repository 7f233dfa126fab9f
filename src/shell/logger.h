// The command-output logger: results, prompts and success messages go to
// standard output through it, one write per message, no prefix or date.
#pragma once

#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>

namespace klumo::commands {

class Logger {
 public:
  explicit Logger(std::ostream* out) : out_(out) {}

  // Writes `text`, adding a line break when it does not end with one.
  void print(std::string_view text) const;
  // Writes the parts joined by single blanks and one line break.
  void println(std::initializer_list<std::string_view> parts) const;

 private:
  std::ostream* out_;
};

struct Env;

// The process's standard log on standard error: "2006/01/02 15:04:05 " in
// local time, then the text, a line break added when missing; one write.
void writeStdLogLine(const Env& env, const std::string& text);

}  // namespace klumo::commands
