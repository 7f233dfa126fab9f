// The router as Debian's caddy, which lumod starts and configures through
// caddy's admin API on a unix socket in the router's folder (never a TCP
// port: whoever reaches the admin API controls what the router serves).
//
// Caddy runs in a session of its own and outlives a lumod that is killed;
// the next lumod finds it answering on the socket and takes it up, so the
// address keeps answering through a restart. A caddy that has gone is
// started again at the next change or check. A lumod that stops cleanly
// stops caddy too.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "http/transport.h"
#include "lumod/runtime/caddy_config.h"
#include "lumod/runtime/detached_process.h"
#include "lumod/runtime/router.h"

namespace lumod::state {
struct Settings;
}

namespace lumod::runtime {

class CaddyRouter : public Router {
 public:
  struct Options {
    std::string listen;                // HOST:PORT the routes are served on
    std::string domain = "localhost";  // hosts are EVON.REGION.DOMAIN
    std::string dir;                   // config, admin socket, pid file, log, storage
    std::string program = "caddy";
  };
  // Takes up the caddy already serving `dir`, or starts one with no routes.
  static klumo::Result<std::unique_ptr<CaddyRouter>> start(const Options& options);
  ~CaddyRouter() override;

  klumo::Error apply(const std::vector<Route>& routes) override;
  std::string address(const std::string& evon, const std::string& region) const override;

  // Stops the caddy serving `dir` when one does: a lumod killed while it
  // had a router left it there, and no router is asked for now.
  static void stopLeftOver(const std::string& dir);

  // The caddy process's id, -1 when none is known.
  pid_t pid() const { return process_.pid(); }

 private:
  explicit CaddyRouter(Options options);
  // Whether caddy answers on its admin socket.
  bool answers();
  // Starts caddy on the configuration without routes and waits for it.
  klumo::Error launch();
  klumo::Error load(const std::string& config);
  // An admin API call: its status, or the failure to reach caddy.
  klumo::Result<int> call(const std::string& method, const std::string& path,
                          const std::string& body, std::string* answer = nullptr);
  // http://HOST:PORT, the port left out when it is HTTP's own.
  std::string urlOf(const std::string& host) const;
  std::string file(const std::string& name) const { return options_.dir + "/" + name; }

  Options options_;
  CaddySetup setup_;
  std::shared_ptr<klumo::http::Transport> admin_;
  std::mutex mu_;  // one apply at a time
  DetachedProcess process_;
  std::string loaded_;  // the configuration caddy serves, as last loaded
};

// The router the settings ask for: nullptr when they ask for none.
klumo::Result<std::unique_ptr<Router>> startRouter(const state::Settings& settings);

}  // namespace lumod::runtime
