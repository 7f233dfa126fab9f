#include "commands/logger.h"

#include <ostream>

namespace klumo::commands {

void Logger::print(std::string_view text) const {
  std::string line(text);
  if (line.empty() || line.back() != '\n') line += '\n';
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

}  // namespace klumo::commands
