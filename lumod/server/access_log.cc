#include "lumod/server/access_log.h"

#include <fmt/format.h>

#include <ctime>

namespace lumod::server {
namespace {

// Keeps a log line one line: control characters from the client (a request
// id with a line break) are shown as '?'.
std::string printable(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

// A path is cut at this length: a client cannot fill the log with one line.
constexpr size_t kMaxLoggedPath = 1024;

}  // namespace

std::string accessLogLine(const std::string& method, const std::string& path, int status,
                          std::chrono::nanoseconds took, const std::string& reqid,
                          const std::string& note) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  double ms = std::chrono::duration<double, std::milli>(took).count();
  std::string line = fmt::format(
      "{} {} {} {} {:.3f}ms reqid={}", stamp, printable(method),
      printable(path.size() > kMaxLoggedPath ? path.substr(0, kMaxLoggedPath) + "..." : path),
      status, ms, reqid.empty() ? "-" : printable(reqid));
  if (!note.empty()) line += " note=" + printable(note);
  line += '\n';
  return line;
}

}  // namespace lumod::server
