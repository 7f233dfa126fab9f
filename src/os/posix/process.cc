#include "os/process.h"

#include <unistd.h>

#include <climits>

namespace klumo::os {

uint32_t processId() { return static_cast<uint32_t>(::getpid()); }

std::string executablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

bool startedFromDesktop() { return false; }

std::tm localTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace klumo::os
