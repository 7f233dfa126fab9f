#include "lumod/runtime/caddy_config.h"

#include <nlohmann/json.hpp>

namespace lumod::runtime {
namespace {

using nlohmann::json;

bool isLabel(const std::string& s) {
  if (s.empty() || s.size() > 63 || s.front() == '-' || s.back() == '-') return false;
  for (char ch : s) {
    if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-')) return false;
  }
  return true;
}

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

// An address as the Engine gives them (IPv4, IPv6, a node's name): caddy
// would expand a placeholder such as {env.X} in anything else.
bool isDialHost(const std::string& h) {
  if (h.empty()) return false;
  for (char ch : h) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
              ch == '.' || ch == ':' || ch == '-';
    if (!ok) return false;
  }
  return true;
}

std::string dialOf(const Upstream& u) {
  std::string host = u.host.find(':') == std::string::npos ? u.host : "[" + u.host + "]";
  return host + ":" + std::to_string(u.port);
}

json routeOf(const std::string& host, const Route& r) {
  json upstreams = json::array();
  for (const auto& u : r.upstreams) {
    if (isDialHost(u.host) && u.port > 0 && u.port < 65536) {
      upstreams.push_back(json{{"dial", dialOf(u)}});
    }
  }
  json handle;
  if (upstreams.empty()) {
    handle = {{"handler", "static_response"},
              {"status_code", 503},
              {"headers", {{"Retry-After", json::array({"1"})}}},
              {"body", "No instance is serving here yet.\n"}};
  } else {
    handle = {
        {"handler", "reverse_proxy"},
        {"upstreams", upstreams},
        // An instance that refuses or drops a request leaves it to another
        // one for up to try_duration; try_interval paces the attempts when
        // all of them fail at once.
        {"load_balancing",
         {{"selection_policy", {{"policy", "round_robin"}}},
          {"try_duration", "5s"},
          {"try_interval", "50ms"}}},
        // ... and is passed over for a moment after it failed, so the
        // requests that follow do not each pay for finding that out.
        {"health_checks", {{"passive", {{"fail_duration", "2s"}, {"max_fails", 1}}}}},
        // Instances are near (a bridge, a LAN): a connection not made within
        // 250 ms goes to a gone instance, and is tried elsewhere. Short, so
        // that few requests are still dialling a gone instance when a new
        // configuration replaces theirs (see retryOf). A fresh connection
        // for each request: one kept open to an instance that was killed
        // can take seconds to fail, where a new one fails within the dial
        // time.
        {"transport",
         {{"protocol", "http"}, {"dial_timeout", "250ms"}, {"keep_alive", {{"enabled", false}}}}},
    };
  }
  json match = {{"host", json::array({host})}};
  return {{"match", json::array({match})}, {"handle", json::array({handle})}, {"terminal", true}};
}

// Caddy stops retrying the requests in flight on a configuration that
// another replaced (it cancels the old one), so a GET or HEAD that failed
// there on a gone instance gets one more try, on another instance, from
// the server's error routes. Other methods are not sent twice.
json retryOf(const json& route) {
  json match = route["match"][0];
  match["method"] = json::array({"GET", "HEAD"});
  return {{"match", json::array({match})}, {"handle", route["handle"]}, {"terminal", true}};
}

}  // namespace

std::string routeHost(const std::string& evon, const std::string& region,
                      const std::string& domain) {
  if (!isLabel(evon) || !isLabel(region) || !isDomain(domain)) return {};
  return evon + "." + region + "." + domain;
}

std::string caddyConfig(const CaddySetup& setup, const std::vector<Route>& routes) {
  json list = json::array(), retries = json::array();
  for (const auto& r : routes) {
    std::string host = routeHost(r.evon, r.region, setup.domain);
    if (host.empty()) continue;
    list.push_back(routeOf(host, r));
    if (list.back()["handle"][0]["handler"] == "reverse_proxy")
      retries.push_back(retryOf(list.back()));
  }
  json unknown = {{"handler", "static_response"},
                  {"status_code", 404},
                  {"body", "No evon is served at this address.\n"}};
  list.push_back({{"handle", json::array({unknown})}});
  json server = {{"listen", json::array({setup.listen})},
                 {"automatic_https", {{"disable", true}}},
                 {"routes", list},
                 {"errors", {{"routes", retries}}}};
  json config;
  config["admin"] = {{"listen", "unix/" + setup.adminSocket},
                     {"origins", json::array({kCaddyAdminHost})},
                     // lumod holds the configuration; caddy keeps no copy.
                     {"config", {{"persist", false}}}};
  config["logging"]["logs"]["default"]["level"] = "WARN";
  config["storage"] = {{"module", "file_system"}, {"root", setup.dataDir}};
  config["apps"]["http"]["servers"]["lumo"] = server;
  return config.dump();
}

}  // namespace lumod::runtime
