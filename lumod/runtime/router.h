// The stable address in front of an evon's instances in a region. The
// runtime tells the router, after every pass, which instances may take
// requests (running, and passing their health check); the router sends each
// request for EVON.REGION to one of them and to no other. An instance is
// stopped only after a pass has told the router to leave it out, so no
// request is sent to one that is going away.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace lumod::runtime {

// Where a serving instance is reached from the router.
struct Upstream {
  std::string host;  // an address the router can dial
  int64_t port = 0;
  std::string instance;  // the instance id, for the router's own log
};

// The upstreams of one evon in one region.
struct Route {
  std::string evon, region;
  std::vector<Upstream> upstreams;  // empty: the route answers 503
};

class Router {
 public:
  virtual ~Router() = default;

  // Makes the router serve exactly `routes` (every route of every evon,
  // so a route left out is removed), without dropping requests in flight.
  virtual klumo::Error apply(const std::vector<Route>& routes) = 0;
  // The address users reach EVON in REGION at, such as
  // http://app1.z0.localhost:8080; empty when there is no router.
  virtual std::string address(const std::string& evon, const std::string& region) const = 0;
};

}  // namespace lumod::runtime
