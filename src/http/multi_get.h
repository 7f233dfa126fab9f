// Many GETs at once from one thread, through one libcurl multi handle: each
// with its own time limit, its answer's body read and thrown away. Health
// probes of many instances take the time of the slowest, not of them all.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "http/transport.h"

namespace klumo::http {

struct StatusCheck {
  std::string url;
  std::chrono::milliseconds timeout{1000};
};

// The status code of an answer, or why none came (refused, timed out, a
// URL that does not parse), as the transport words its failures.
struct StatusAnswer {
  int status = 0;
  Error err;
  // Why, in the two cases a caller may word for itself: the time limit ran
  // out, or no connection could be made.
  bool timedOut = false;
  bool unconnected = false;
};

// Sends every check at once and returns their answers in the same order,
// once all have ended. A done `ctx` ends those still running with its error.
std::vector<StatusAnswer> getStatuses(const Ctx& ctx, const std::vector<StatusCheck>& checks,
                                      const CurlOptions& options = {});

}  // namespace klumo::http
