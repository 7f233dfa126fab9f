// The router as Debian's haproxy, which lumod starts and changes through
// haproxy's runtime API on a unix socket in the router's folder (never a
// TCP port: whoever reaches the runtime API controls what the router
// serves). A change of routes is a few runtime commands, never a reload,
// so no connection in flight or kept open is dropped; only a pool of
// backends too small for the routes is written larger and reloaded.
//
// haproxy runs in a session of its own and outlives a lumod that is
// killed; the next lumod finds it answering on the socket and takes it up,
// so the address keeps answering through a restart. A haproxy that has
// gone is started again, from the files lumod keeps up to date, at the
// next change. A lumod that stops cleanly stops haproxy too, unless told to
// leave it serving (a service restarted by its manager keeps its addresses).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "lumod/runtime/detached_process.h"
#include "lumod/runtime/haproxy_config.h"
#include "lumod/runtime/router.h"

namespace lumod::state {
struct Settings;
}

namespace lumod::runtime {

class HaproxyRouter : public Router {
 public:
  struct Options {
    std::string listen;                // HOST:PORT the routes are served on
    std::string domain = "localhost";  // hosts are EVON.REGION.DOMAIN
    std::string dir;                   // configuration, map, socket, pid file, log
    std::string program = "haproxy";
    // Left serving when the router is destroyed, as after a lumod that was
    // killed: the data path does not wait on the controller's restart.
    bool keepServing = false;
  };
  // Takes up the haproxy already serving `dir`, or starts one with no routes.
  static klumo::Result<std::unique_ptr<HaproxyRouter>> start(const Options& options);
  ~HaproxyRouter() override;

  klumo::Error apply(const std::vector<Route>& routes) override;
  std::string address(const std::string& evon, const std::string& region) const override;

  // Stops the haproxy serving `dir` when one does: a lumod killed while it
  // had a router left it there, and no router is asked for now.
  static void stopLeftOver(const std::string& dir);

  // The haproxy master's process id, -1 when none is known.
  pid_t pid() const { return process_.pid(); }

 private:
  explicit HaproxyRouter(Options options);
  // A runtime API command's answer, or the failure to reach haproxy.
  klumo::Result<std::string> command(const std::string& line) const;
  // The worker's process id when haproxy answers on its socket, else 0.
  long workerPid() const;
  // Writes the files of `pool`, so a haproxy started or reloaded now
  // serves it.
  klumo::Error write(const Pool& pool);
  // Starts haproxy on `pool` and waits until it answers.
  klumo::Error launch(const Pool& pool);
  // Has the master load the files written last, handing the listening
  // socket from the old worker to the new one.
  klumo::Error reload();
  // The master named in the pid file, when it runs on this folder.
  pid_t masterOnFile() const;
  std::string urlOf(const std::string& host) const;
  std::string file(const std::string& name) const { return options_.dir + "/" + name; }

  Options options_;
  HaproxySetup setup_;
  std::mutex mu_;  // one apply at a time
  DetachedProcess process_;
  // The settings haproxy runs with (its configuration before the backends),
  // as last started, reloaded or found.
  std::string loaded_;
};

// The router the settings ask for: nullptr when they ask for none.
klumo::Result<std::unique_ptr<Router>> startRouter(const state::Settings& settings);

}  // namespace lumod::runtime
