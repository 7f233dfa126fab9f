/*
 * Turns the listen address and the extra names into a set of name and port pairs, then looks up
 * each request's Host in it. Both sides pass through split, so they compare in the same lowercased
 * form. They differ in the default port: a stored name without one gets the bound port, a Host
 * without one gets 80, or 443 under TLS.
 */
#include "lumod/server/own_hosts.h"

#include <algorithm>
#include <cctype>

#include "lumod/server/reply.h"

namespace lumod::server {
namespace {

std::string lower(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 may be.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// "name[:port]" or "[v6][:port]" -> name and port (`defaultPort` when none);
// the port -1 when it is not a number from 0 to 65535.
std::pair<std::string, int> split(const std::string& hostport, int defaultPort) {
  std::string name = hostport, port;
  if (!hostport.empty() && hostport.front() == '[') {
    auto close = hostport.find(']');
    if (close != std::string::npos) {
      name = hostport.substr(0, close + 1);
      std::string rest = hostport.substr(close + 1);
      if (!rest.empty()) {
        // Only a port may follow the bracket: "[::1]x" and "[::1]:" both end in -1.
        if (rest.front() != ':') return {name, -1};
        port = rest.substr(1);
        if (port.empty()) return {name, -1};
      }
    }
  } else if (auto colon = hostport.rfind(':'); colon != std::string::npos) {
    name = hostport.substr(0, colon);
    port = hostport.substr(colon + 1);
    if (port.empty() || name.find(':') != std::string::npos) return {name, -1};
  }
  if (port.empty()) return {lower(name), defaultPort};
  // At most five digits reach std::stoi, so it cannot overflow; 99999 passes here and becomes -1
  // below.
  if (port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return {name, -1};
  }
  int n = std::stoi(port);
  return {lower(name), n <= 65535 ? n : -1};
}

}  // namespace

OwnHosts::OwnHosts(const Listening& at, const std::vector<std::string>& names)
    : schemePort_(at.tls ? 443 : 80) {
  if (!at.wildcard) add(at.host, at.port);
  if (at.loopback || at.wildcard) {
    for (const char* n : {"localhost", "127.0.0.1", "[::1]"}) add(n, at.port);
  }
  for (const auto& n : names) add(n, at.port);
}

// An entry with a bad port or an empty name is left out of the set, and duplicates collapse in it.
void OwnHosts::add(const std::string& hostport, int defaultPort) {
  // A bare IPv6 address as a listen host ("::1") is bracketed as a Host has it.
  std::string h = hostport;
  if (std::count(h.begin(), h.end(), ':') > 1 && h.front() != '[') h = "[" + h + "]";
  auto named = split(h, defaultPort);
  if (named.second >= 0 && !named.first.empty()) own_.insert(named);
}

// With plain HTTP on port 3214, "localhost:3214" is found, but a bare "localhost" is looked up as
// port 80 and is not.
bool OwnHosts::owns(const std::string& host) const {
  auto named = split(host, schemePort_);
  return named.second >= 0 && own_.count(named) > 0;
}

std::optional<Reply> OwnHosts::refusal(const Incoming& in) const {
  int hosts = 0;
  for (const auto& [name, value] : in.headers) hosts += name == "Host";
  if (hosts == 0)
    return misdirected(
        "The request names no Host; this controller answers only "
        "requests sent to one of its own addresses.");
  if (hosts > 1) return misdirected("The request names more than one Host.");
  const std::string& host = in.header("Host");
  if (owns(host)) return std::nullopt;
  Reply r = misdirected(
      "This controller does not serve the host the request names; send it to "
      "one of the controller's own addresses.");
  r.note = "not an own host";
  return r;
}

}  // namespace lumod::server
