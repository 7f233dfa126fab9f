// The configuration lumod loads into caddy, whole, every time the routes
// change: caddy swaps it in atomically and lets requests in flight finish
// on the old one, so an update drops nothing.
//
// Each route is a host EVON.REGION.DOMAIN; a request for it goes round
// robin to one of its upstreams, and one that cannot be reached (refused,
// reset, no answer) is tried again on another for a few seconds, while the
// failed one is left alone for a moment; a GET or HEAD whose configuration
// was replaced meanwhile gets one more try from the error routes. A route
// without upstreams answers 503, a host lumod does not know 404.
#pragma once

#include <string>
#include <vector>

#include "lumod/runtime/router.h"

namespace lumod::runtime {

struct CaddySetup {
  std::string listen;       // HOST:PORT the routes are served on
  std::string adminSocket;  // the admin API's unix socket
  std::string dataDir;      // caddy's own storage
  std::string domain;       // the routes' hosts end in it
};

// The Host header asked for by requests to `evon` in `region`; empty when
// either is not a DNS label (such a region has no address).
std::string routeHost(const std::string& evon, const std::string& region,
                      const std::string& domain);

// The admin API's Host header: caddy answers only requests that name it.
inline constexpr const char* kCaddyAdminHost = "lumod";

// The JSON configuration serving `routes` (those without a host left out).
std::string caddyConfig(const CaddySetup& setup, const std::vector<Route>& routes);

}  // namespace lumod::runtime
