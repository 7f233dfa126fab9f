#include "commands/logger.h"

#include <chrono>
#include <ctime>
#include <ostream>

#include "commands/env.h"
#include "os/process.h"

namespace klumo::commands {

void Logger::print(std::string_view text) const {
  // Rendered listings already end with their line break and may be large:
  // they are written as they are, without a copy.
  if (!text.empty() && text.back() == '\n') {
    out_->write(text.data(), static_cast<std::streamsize>(text.size()));
    out_->flush();
    return;
  }
  std::string line(text);
  line += '\n';
  out_->write(line.data(), static_cast<std::streamsize>(line.size()));
  out_->flush();
}

void Logger::println(std::initializer_list<std::string_view> parts) const {
  std::string line;
  for (const std::string_view* p = parts.begin(); p != parts.end(); ++p) {
    if (p != parts.begin()) line += ' ';
    line += *p;
  }
  line += '\n';
  out_->write(line.data(), static_cast<std::streamsize>(line.size()));
  out_->flush();
}

void writeStdLogLine(const Env& env, const std::string& text) {
  std::time_t t = std::chrono::system_clock::to_time_t(env.now());
  std::tm local = os::localTime(t);
  char prefix[32];
  size_t n = std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line = std::string(prefix, n) + text;
  if (line.back() != '\n') line += '\n';
  env.err.stream->write(line.data(), static_cast<std::streamsize>(line.size()));
  env.err.stream->flush();
}

}  // namespace klumo::commands
