// lumod's own health checks: GET http://ADDRESS:PORT/PATH of each instance,
// all at once; an answer of 200 to 399 within the timeout is healthy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumod::runtime {

struct Probe {
  std::string url;
  long timeoutMs = 1000;
  bool healthy = false;  // the result
  std::string answer;    // what came back: "answered 404", "timed out after 1000 ms",
                         // "was refused a connection", "failed: ..."
};

// The release's health path as the request's target: sent as the release
// gives it ("%2e" stays "%2e"); only bytes that cannot stand in a request
// line (controls, space, non-ASCII, '#') become %XX, so the path cannot add
// a header or end the request line.
std::string probeTarget(std::string_view path);

void runProbes(std::vector<Probe>& probes);

}  // namespace lumod::runtime
