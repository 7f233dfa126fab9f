// lumod's own health checks: GET http://ADDRESS:PORT/PATH of each instance,
// all at once; an answer of 200 to 399 within the timeout is healthy.
#pragma once

#include <string>
#include <vector>

namespace lumod::runtime {

struct Probe {
  std::string url;
  long timeoutMs = 1000;
  bool healthy = false;  // the result
  // What the instance answered when it is not healthy: "status 404", or why
  // no answer came (connection refused, no answer within the timeout).
  std::string answer;
};

void runProbes(std::vector<Probe>& probes);

}  // namespace lumod::runtime
