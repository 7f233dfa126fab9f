// The files haproxy starts from, written by lumod on every change so that
// a haproxy started again (or reloaded to grow its pool) comes back with
// the routes it served: the configuration and the map of Hosts.
//
// Each route is a Host EVON.REGION.DOMAIN mapped to a backend of the pool;
// a request goes round robin to one of its ready servers, and one that an
// instance refuses (or drops unanswered, for a GET or HEAD only) is tried
// again on another. A route without ready servers answers 503, a Host
// lumod does not know 404.
#pragma once

#include <string>

#include "lumod/runtime/haproxy_pool.h"

namespace lumod::runtime {

struct HaproxySetup {
  std::string listen;   // HOST:PORT the routes are served on
  std::string socket;   // the runtime API's unix socket
  std::string mapFile;  // Host -> backend
};

// The configuration of `pool`.
std::string haproxyConfig(const HaproxySetup& setup, const Pool& pool);
// The map file of `pool`: "HOST BACKEND" lines.
std::string haproxyMap(const Pool& pool);

// Whether `path` can go into the configuration and the runtime API's
// commands as it is (letters, digits, '/', '.', '_', '-').
bool isPlainPath(const std::string& path);

}  // namespace lumod::runtime
