/*
 * Reads haproxy's answers back into a Pool, then compares that pool with the wanted routes to get
 * the next pool and the commands that lead to it. Nothing here talks to haproxy or keeps state
 * between calls: livePool's result goes into planPool as `live`, and the commands depend on being
 * sent in the order given. Route hosts and upstream addresses are checked before they become words
 * in those commands. A plan either keeps the pool's shape and carries commands, or asks for growth
 * and carries none.
 */
#include "lumod/runtime/haproxy_pool.h"

#include <arpa/inet.h>

#include <map>
#include <set>
#include <sstream>

namespace lumod::runtime {
namespace {

// A pool this large is made at the start; one that is too small doubles.
constexpr size_t kMinBackends = 16;
constexpr size_t kMinSlots = 16;

// Upper case is refused rather than folded, so a Host has a single spelling and can be compared as
// text.
bool isLabel(const std::string& s) {
  if (s.empty() || s.size() > 63 || s.front() == '-' || s.back() == '-') return false;
  for (char ch : s) {
    if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-')) return false;
  }
  return true;
}

// Checks each piece between dots as a label, so an empty piece fails: "a..b" and "a." are refused,
// while a lone "localhost" passes.
bool isDomain(const std::string& s) {
  size_t from = 0;
  while (true) {
    size_t dot = s.find('.', from);
    if (!isLabel(s.substr(from, dot == std::string::npos ? std::string::npos : dot - from))) {
      return false;
    }
    if (dot == std::string::npos) return true;
    from = dot + 1;
  }
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(std::move(w));
  return out;
}

// N from PREFIX + N, -1 for any other name.
long indexOf(const std::string& name, char prefix) {
  // At most six digits follow the prefix, so stol cannot overflow: "r12" gives 12, "r" and "r1x"
  // give -1.
  if (name.size() < 2 || name.size() > 7 || name[0] != prefix) return -1;
  if (name.find_first_not_of("0123456789", 1) != std::string::npos) return -1;
  return std::stol(name.substr(1));
}

// Doubles from the present size, or from `least` when that is larger, until `need` fits: 16 with a
// need of 17 gives 32. It never shrinks, and a `least` above zero is what lets the loop end.
size_t grown(size_t have, size_t need, size_t least) {
  size_t n = have < least ? least : have;
  while (n < need) n *= 2;
  return n;
}

std::string serverOf(size_t b, size_t s) {
  return "r" + std::to_string(b) + "/s" + std::to_string(s + 1);
}

}  // namespace

std::string routeHost(const std::string& evon, const std::string& region,
                      const std::string& domain) {
  if (!isLabel(evon) || !isLabel(region) || !isDomain(domain)) return {};
  return evon + "." + region + "." + domain;
}

// Parsing and printing again gives an address one spelling, so "0:0:0:0:0:0:0:1" and "::1" match
// as text in planPool. A host name parses as neither family and comes back empty.
std::string canonicalIp(const std::string& host) {
  char text[INET6_ADDRSTRLEN] = {};
  unsigned char bytes[16];
  if (inet_pton(AF_INET, host.c_str(), bytes) == 1) {
    return inet_ntop(AF_INET, bytes, text, sizeof text) ? text : "";
  }
  if (inet_pton(AF_INET6, host.c_str(), bytes) == 1) {
    return inet_ntop(AF_INET6, bytes, text, sizeof text) ? text : "";
  }
  return {};
}

Pool livePool(const std::string& mapAnswer, const std::string& serversAnswer) {
  Pool pool;
  auto backend = [&](long b) -> Backend& {
    if (pool.backends.size() <= static_cast<size_t>(b)) pool.backends.resize(b + 1);
    return pool.backends[b];
  };
  std::istringstream servers(serversAnswer);
  for (std::string line; std::getline(servers, line);) {
    auto w = words(line);
    // be_id be_name srv_id srv_name srv_addr srv_op_state srv_admin_state ... srv_port (19th)
    if (w.size() < 19 || w[0][0] == '#') continue;
    long b = indexOf(w[1], 'r'), s = indexOf(w[3], 's');
    if (b < 0 || s < 1 || w[6].find_first_not_of("0123456789") != std::string::npos ||
        w[18].find_first_not_of("0123456789") != std::string::npos || w[18].size() > 5) {
      continue;
    }
    auto& slots = backend(b).slots;
    // Slots below this one that have not been listed yet are filled in as off, so lines may come
    // in any order.
    if (slots.size() < static_cast<size_t>(s)) slots.resize(s, Slot{"0.0.0.0", 1, false});
    // Forced or inherited maintenance; anything else takes requests.
    bool on = (std::stoi(w[6]) & 3) == 0;
    slots[s - 1] = Slot{w[4], std::stoi(w[18]), on};
  }
  // Read after the servers, because a map entry counts only for a backend they have already
  // created.
  std::istringstream map(mapAnswer);
  for (std::string line; std::getline(map, line);) {
    auto w = words(line);
    if (w.size() != 3) continue;
    long b = indexOf(w[2], 'r');
    if (b >= 0 && static_cast<size_t>(b) < pool.backends.size()) pool.backends[b].host = w[1];
  }
  return pool;
}

Plan planPool(const Pool& live, const std::vector<Route>& routes, const std::string& domain,
              const std::string& mapFile) {
  // The checked routes: each Host with its distinct upstreams.
  std::vector<std::string> hosts;
  std::map<std::string, std::set<std::pair<std::string, int>>> wanted;
  for (const auto& r : routes) {
    std::string host = routeHost(r.evon, r.region, domain);
    if (host.empty()) continue;
    // Routes with the same Host are merged into one set of upstreams. A Host without a valid
    // upstream stays wanted, with no ready servers.
    if (!wanted.count(host)) hosts.push_back(host);
    auto& ups = wanted[host];
    for (const auto& u : r.upstreams) {
      std::string ip = canonicalIp(u.host);
      if (!ip.empty() && u.port > 0 && u.port < 65536) ups.insert({ip, static_cast<int>(u.port)});
    }
  }
  Plan plan;
  plan.next = live;
  auto& next = plan.next.backends;
  std::map<std::string, size_t> at;
  // A backend already serving a wanted Host keeps it. Others, including a second one with the same
  // Host, are freed; their slots keep their addresses, and `live` still tells which were on.
  for (size_t b = 0; b < next.size(); ++b) {
    auto& be = next[b];
    if (!be.host.empty() && wanted.count(be.host) && !at.count(be.host)) {
      at[be.host] = b;
      continue;
    }
    be.host.clear();
    for (auto& s : be.slots) s.on = false;
  }
  for (const auto& host : hosts) {
    if (at.count(host)) continue;
    size_t b = 0;
    while (b < next.size() && !next[b].host.empty()) ++b;
    if (b == next.size()) next.emplace_back();
    next[b].host = host;
    at[host] = b;
  }
  for (const auto& [host, index] : at) {
    size_t b = index;
    auto& slots = next[b].slots;
    const auto& ups = wanted[host];
    std::set<std::pair<std::string, int>> placed;
    for (auto& s : slots) {
      if (s.on && ups.count({s.addr, s.port})) {
        placed.insert({s.addr, s.port});
      } else {
        s.on = false;
      }
    }
    // A new upstream takes a slot that served nothing before this change:
    // one that is leaving still finishes its requests on its own address.
    auto wasOff = [&](size_t j) {
      return b >= live.backends.size() || j >= live.backends[b].slots.size() ||
             !live.backends[b].slots[j].on;
    };
    size_t j = 0;
    for (const auto& [ip, port] : ups) {
      if (placed.count({ip, port})) continue;
      while (j < slots.size() && (slots[j].on || !wasOff(j))) ++j;
      if (j == slots.size()) slots.push_back({});
      slots[j] = Slot{ip, port, true};
    }
  }
  size_t width = 0;
  for (const auto& be : next) width = std::max(width, be.slots.size());
  // The narrowest live backend sets the present width, so backends of uneven width lead to growth
  // too, as does an empty pool.
  size_t haveWidth = live.backends.empty() ? 0 : live.backends[0].slots.size();
  for (const auto& be : live.backends) haveWidth = std::min(haveWidth, be.slots.size());
  size_t backends = grown(live.backends.size(), next.size(), kMinBackends);
  size_t slots = grown(haveWidth, width, kMinSlots);
  plan.grow = backends != live.backends.size() || slots != haveWidth;
  for (const auto& be : live.backends) plan.grow = plan.grow || be.slots.size() != slots;
  next.resize(backends);
  for (auto& be : next) be.slots.resize(slots, Slot{"0.0.0.0", 1, false});
  // Past this point `live` and `next` have the same number of backends and slots, which the
  // indexing below relies on.
  if (plan.grow) return plan;

  auto& cmds = plan.commands;
  // Unmapped before any server changes: a backend freed here may go to a new Host in the same
  // plan, and the old Host must not reach the new servers.
  for (size_t b = 0; b < next.size(); ++b) {
    const auto& was = live.backends[b];
    if (!was.host.empty() && was.host != next[b].host) {
      cmds.push_back("del map " + mapFile + " " + was.host);
    }
  }
  for (size_t b = 0; b < next.size(); ++b) {
    for (size_t j = 0; j < slots; ++j) {
      const auto &now = next[b].slots[j], &was = live.backends[b].slots[j];
      // A slot that stays on keeps its address, so only one going from off to on needs commands,
      // and just the state when its address is unchanged.
      if (!now.on || was.on) continue;
      if (now.addr != was.addr || now.port != was.port) {
        cmds.push_back("set server " + serverOf(b, j) + " addr " + now.addr + " port " +
                       std::to_string(now.port));
      }
      cmds.push_back("set server " + serverOf(b, j) + " state ready");
    }
  }
  for (size_t b = 0; b < next.size(); ++b) {
    for (size_t j = 0; j < slots; ++j) {
      if (!next[b].slots[j].on && live.backends[b].slots[j].on) {
        cmds.push_back("set server " + serverOf(b, j) + " state maint");
      }
    }
  }
  for (size_t b = 0; b < next.size(); ++b) {
    if (!next[b].host.empty() && live.backends[b].host != next[b].host) {
      cmds.push_back("add map " + mapFile + " " + next[b].host + " r" + std::to_string(b));
    }
  }
  return plan;
}

}  // namespace lumod::runtime
