// Which Host values name this lumod. The signature covers the Host header,
// so answering only requests sent to one of lumod's own names keeps a
// request signed for another server (and replayed here) from acting.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lumod/server/exchange.h"

namespace lumod::server {

struct Listening {
  std::string host;  // the listen address's host as given ("127.0.0.1", "[::1]", "lumo.lan")
  int port = 0;      // the port bound
  bool tls = false;
  bool loopback = false;  // bound to a loopback address
  bool wildcard = false;  // bound to every address (0.0.0.0, ::)
};

class OwnHosts {
 public:
  // The listen host (unless a wildcard), the loopback names when lumod
  // listens on loopback or everywhere, and `names` ("NAME" at the bound
  // port, or "NAME:PORT" as seen behind a proxy), each with its port.
  OwnHosts(const Listening& at, const std::vector<std::string>& names);

  // Whether a Host header value names this lumod. A Host without a port
  // means the scheme's default port.
  bool owns(const std::string& host) const;

  // The 421 for a request that does not name this lumod (none, another
  // host, or more than one Host header), or nothing.
  std::optional<Reply> refusal(const Incoming& in) const;

 private:
  void add(const std::string& hostport, int defaultPort);

  int schemePort_ = 80;
  std::set<std::pair<std::string, int>> own_;
};

}  // namespace lumod::server
