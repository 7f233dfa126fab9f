#include "lumod/runtime/haproxy_config.h"

namespace lumod::runtime {
namespace {

std::string serverAddress(const Slot& s) {
  std::string host = s.addr.find(':') == std::string::npos ? s.addr : "[" + s.addr + "]";
  return host + ":" + std::to_string(s.port);
}

}  // namespace

bool isPlainPath(const std::string& path) {
  if (path.empty()) return false;
  for (char ch : path) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
              ch == '/' || ch == '.' || ch == '_' || ch == '-';
    if (!ok) return false;
  }
  return true;
}

std::string haproxyConfig(const HaproxySetup& setup, const Pool& pool) {
  std::string c =
      "# Written by lumod, which changes what it serves through the runtime API.\n"
      "global\n"
      // A master that stays and workers it replaces: a reload (only to grow
      // the pool) hands the listening socket on, so no connection is refused.
      "    master-worker\n"
      "    stats socket " +
      setup.socket +
      " mode 600 level admin expose-fd listeners\n"
      "    log stderr format raw local0 warning\n"
      // The requests in flight when haproxy stops or is reloaded get this
      // long to finish.
      "    hard-stop-after 10s\n"
      "    maxconn 4096\n"
      "\n"
      "defaults\n"
      "    mode http\n"
      "    log global\n"
      // Instances are near (a bridge, a LAN): a connection not made within
      // 250 ms goes to a gone instance, and is tried on another.
      "    timeout connect 250ms\n"
      "    timeout client 5m\n"
      "    timeout server 5m\n"
      "    timeout tunnel 1h\n"
      "    timeout http-request 10s\n"
      "    timeout http-keep-alive 60s\n"
      // A request an instance refuses is tried on another, up to three
      // times; one it drops unanswered too, for GET and HEAD only (see the
      // backends), as a POST may have done its work.
      "    retries 3\n"
      "    option redispatch 1\n"
      "    retry-on conn-failure empty-response\n"
      // A fresh connection to the instance for each request: one kept open
      // to an instance that was killed can take seconds to fail.
      "    option http-server-close\n"
      "    option forwardfor\n"
      "\n"
      "frontend lumo\n"
      "    bind " +
      setup.listen +
      "\n"
      "    http-request set-var(txn.route) req.hdr(host),field(1,:),lower,map_str(" +
      setup.mapFile +
      ")\n"
      "    http-request return status 404 content-type text/plain string "
      "\"No evon is served at this address.\\n\" unless { var(txn.route) -m found }\n"
      "    use_backend %[var(txn.route)]\n";
  for (size_t b = 0; b < pool.backends.size(); ++b) {
    const auto& be = pool.backends[b];
    c += "\nbackend r" + std::to_string(b) + "\n";
    c += "    http-request disable-l7-retry unless METH_GET\n";
    // haproxy's own answer when no server is ready (or none took the
    // request after the retries). Not a rule on nbsrv: a worker that is
    // being replaced counts no server for a moment.
    c += "    http-error status 503 content-type text/plain string "
         "\"No instance is serving here yet.\\n\" hdr Retry-After 1\n";
    for (size_t j = 0; j < be.slots.size(); ++j) {
      const auto& s = be.slots[j];
      c += "    server s" + std::to_string(j + 1) + " " + serverAddress(s) +
           (s.on ? "" : " disabled") + "\n";
    }
  }
  return c;
}

std::string haproxyMap(const Pool& pool) {
  std::string m;
  for (size_t b = 0; b < pool.backends.size(); ++b) {
    if (!pool.backends[b].host.empty()) {
      m += pool.backends[b].host + " r" + std::to_string(b) + "\n";
    }
  }
  return m;
}

}  // namespace lumod::runtime
