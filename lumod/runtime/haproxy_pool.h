// What haproxy serves, as lumod sees it: a pool of backends made in
// advance (r0, r1, ...), each with the same number of server slots (s1,
// s2, ...), and a map from a route's Host to its backend. Routes change
// through haproxy's runtime API alone (a map entry added or removed, a
// slot given an address and made ready, or put in maintenance), so no
// change of routes reloads haproxy and no connection is dropped; only a
// pool too small for the routes is written out larger and reloaded.
#pragma once

#include <string>
#include <vector>

#include "lumod/runtime/router.h"

namespace lumod::runtime {

struct Slot {
  std::string addr;  // an IP in its canonical text form; "0.0.0.0" when never used
  int port = 1;
  bool on = false;  // ready for requests; otherwise in maintenance
  bool operator==(const Slot& o) const { return addr == o.addr && port == o.port && on == o.on; }
};

struct Backend {
  std::string host;  // the route's Host, empty for a free backend
  std::vector<Slot> slots;
  bool operator==(const Backend& o) const { return host == o.host && slots == o.slots; }
};

struct Pool {
  std::vector<Backend> backends;  // backend i is "r" + i, its slot j is "s" + (j + 1)
  bool operator==(const Pool& o) const { return backends == o.backends; }
};

// The Host header asked for by requests to `evon` in `region`; empty when
// either is not a DNS label (such a region has no address).
std::string routeHost(const std::string& evon, const std::string& region,
                      const std::string& domain);

// `host` as an IP address in canonical form, empty when it is none: only
// addresses lumod parsed reach haproxy.
std::string canonicalIp(const std::string& host);

// The pool haproxy serves now, read from its answers to `show map FILE`
// and `show servers state`; entries that are not lumod's are ignored.
Pool livePool(const std::string& mapAnswer, const std::string& serversAnswer);

// How to go from `live` to serving `routes`.
struct Plan {
  Pool next;
  // Runtime API commands, in order: new servers are made ready before old
  // ones leave, and a Host is mapped only once its servers are ready.
  std::vector<std::string> commands;
  // The pool is too small: `next` is larger and has to be written out and
  // loaded by a reload (`commands` is empty then).
  bool grow = false;
};
Plan planPool(const Pool& live, const std::vector<Route>& routes, const std::string& domain,
              const std::string& mapFile);

}  // namespace lumod::runtime
