// The access log: one line per request with the local date and time, the
// method, the path (no query), the status, the time taken, the request id the
// client sent and lumod's note on a refusal. Headers and bodies never appear,
// so neither a signature nor a secret can reach the log.
#pragma once

#include <chrono>
#include <string>

namespace lumod::server {

std::string accessLogLine(const std::string& method, const std::string& path, int status,
                          std::chrono::nanoseconds took, const std::string& reqid,
                          const std::string& note);

}  // namespace lumod::server
