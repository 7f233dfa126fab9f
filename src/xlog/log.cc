#include "xlog/log.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "os/process.h"
#include "os/stdio.h"

namespace klumo::xlog::log {

namespace {

constexpr const char* kLevelTags[] = {"[DEBUG]", "[INFO]",  "[WARN]",
                                      "[ERROR]", "[PANIC]", "[FATAL]"};

void appendHeader(std::string& buf, int flag) {
  if ((flag & (Ldate | Ltime | Lmicroseconds)) == 0) return;
  auto now = std::chrono::system_clock::now();
  auto secs = std::chrono::system_clock::to_time_t(now);
  std::tm tm = os::localTime(secs);
  if (flag & Ldate) {
    fmt::format_to(std::back_inserter(buf), "{:04}/{:02}/{:02} ", tm.tm_year + 1900, tm.tm_mon + 1,
                   tm.tm_mday);
  }
  if (flag & (Ltime | Lmicroseconds)) {
    fmt::format_to(std::back_inserter(buf), "{:02}:{:02}:{:02}", tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (flag & Lmicroseconds) {
      auto us =
          std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
          1000000;
      fmt::format_to(std::back_inserter(buf), ".{:06}", us);
    }
    buf += ' ';
  }
}

}  // namespace

Writer fdWriter(int fd) {
  return [fd](std::string_view s) -> Error { return os::writeAll(fd, s); };
}

std::string sourceFile(std::string_view path, int flag) {
  if (flag & Lshortfile) {
    std::string_view sep = (flag & Lmodule) ? "/src/" : "/";
    auto at = path.rfind(sep);
    if (at != std::string_view::npos) path.remove_prefix(at + sep.size());
  }
  return std::string(path);
}

Logger::Logger(Writer out, std::string prefix, int flag, int level)
    : prefix_(std::move(prefix)), flag_(flag), level_(level), out_(std::move(out)) {}

Error Logger::Output(std::string_view reqId, int level, const SourceLocation& where,
                     std::string_view text) {
  std::lock_guard<std::mutex> lock(mu_);
  if (level < level_) return Error();
  if (level >= 0 && level < static_cast<int>(levelStats_.size())) ++levelStats_[level];

  buf_.clear();
  buf_ += prefix_;
  appendHeader(buf_, flag_);
  if (!reqId.empty()) {
    buf_ += '[';
    buf_ += reqId;
    buf_ += ']';
  }
  if ((flag_ & Llevel) && level >= 0 && level < static_cast<int>(std::size(kLevelTags))) {
    buf_ += kLevelTags[level];
  }
  if (flag_ & (Llongfile | Lshortfile)) {
    const char* file = where.file_name();
    bool known = file != nullptr && *file != '\0';
    fmt::format_to(std::back_inserter(buf_), " {}:{}: ", known ? sourceFile(file, flag_) : "???",
                   known ? where.line() : 0);
  }
  buf_ += text;
  if (text.empty() || text.back() != '\n') buf_ += '\n';
  return out_ ? out_(buf_) : Error();
}

void Logger::SetOutputLevel(int level) {
  std::lock_guard<std::mutex> lock(mu_);
  level_ = level;
}

int Logger::level() const {
  std::lock_guard<std::mutex> lock(mu_);
  return level_;
}

void Logger::SetOutput(Writer out) {
  std::lock_guard<std::mutex> lock(mu_);
  out_ = std::move(out);
}

std::array<uint64_t, 6> Logger::levelStats() const {
  std::lock_guard<std::mutex> lock(mu_);
  return levelStats_;
}

Logger& Std() {
  static Logger std(fdWriter(2), "", LstdFlags, Linfo);
  return std;
}

void SetOutputLevel(int level) { Std().SetOutputLevel(level); }

}  // namespace klumo::xlog::log
