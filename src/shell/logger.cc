#include "shell/logger.h"

#include <chrono>
#include <ctime>

#include "os/process.h"
#include "shell/env.h"
#include "text/visible_controls.h"

namespace klumo::shell {

void Logger::write(std::string_view text) const {
  if (terminal_ && text::hasControls(text)) {
    out_->write(text::visibleControls(text));
  } else {
    out_->write(text);
  }
}

void Logger::print(std::string_view text) const {
  // Rendered listings already end with their line break and may be large:
  // they are written as they are, without a copy.
  if (!text.empty() && text.back() == '\n') return write(text);
  std::string line(text);
  line += '\n';
  write(line);
}

void Logger::println(std::initializer_list<std::string_view> parts) const {
  std::string line;
  for (const std::string_view* p = parts.begin(); p != parts.end(); ++p) {
    if (p != parts.begin()) line += ' ';
    line += *p;
  }
  line += '\n';
  write(line);
}

void writeStdLogLine(const Env& env, const std::string& text) {
  std::time_t t = std::chrono::system_clock::to_time_t(env.now());
  std::tm local = os::localTime(t);
  char prefix[32];
  size_t n = std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line =
      std::string(prefix, n) + (env.err.isTerminal ? text::visibleControls(text) : text);
  if (line.back() != '\n') line += '\n';
  env.err.stream->write(line);
}

}  // namespace klumo::shell
