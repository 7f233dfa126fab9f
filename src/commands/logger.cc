#include "commands/logger.h"

#include <ostream>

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

}  // namespace klumo::commands
