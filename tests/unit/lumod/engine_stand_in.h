// A small Docker Engine stand-in for the runtime's passes: the few calls
// the docker runtime (containers) and the swarm runtime (services, tasks,
// nodes) make, over one list of instances, which a test changes between
// two listings of one pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "unit/http/local_server.h"
#include "unit/lumod/layers.h"

namespace lumod::testing {

// What the Engine shows differently when it is asked again.
enum class Change {
  none,
  restarted,        // run again by its restart policy (the Swarm: a new task in the slot)
  restartedByHand,  // a container with a new start, its restart count unchanged
  stopped,          // seen stopped once, then run again by its restart policy
  movedAddress,     // seen once at another address
  replaced,         // another container in its place, at the same address
  engineDown,       // the Engine fails the next listing
  unplaceable,      // from now on a new service's tasks wait for a node (pending)
};

// The instances' health endpoint, answering every probe 200.
class HealthyEndpoint {
 public:
  HealthyEndpoint() {
    server_.server.Get("/health", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("ok", "text/plain");
    });
    server_.start();
  }
  int port() const { return server_.port; }

 private:
  klumo::testing::LocalServer server_;
};

// Polls `done` for up to 10 s; true once it holds.
template <class F>
bool waitFor(F done) {
  for (int i = 0; i < 400 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return done();
}

class EngineStandIn {
 public:
  // `swarm`: a restart makes a new task, as the Swarm does, instead of
  // running the same container again.
  explicit EngineStandIn(bool swarm);

  std::string address() const { return "tcp://127.0.0.1:" + std::to_string(server_.port); }
  // Makes the change from now on, or for the next listing alone.
  void apply(Change change);
  // Called with "stop NAME" and "remove NAME" (the instance label) as a
  // container is stopped and removed.
  std::function<void(const std::string&)> onCall;

 private:
  // A container, or a task of the service `service`.
  struct Box {
    std::string id, service;
    nlohmann::json labels;
    std::string state = "created";
    std::string ip;
    int64_t port = 0;  // published, for a task
    int64_t restarts = 0;
    std::string started;
  };

  void routeContainers();
  void routeSwarm();
  // The next listing's view, or false (and a 500) when it is to fail.
  bool look(httplib::Response& res);
  void restart(Box& b);
  std::string nextStart() { return "2026-12-21T10:00:" + std::to_string(10 + ++starts_) + "Z"; }

  bool swarm_;
  std::mutex mu_;
  std::vector<Box> boxes_, view_;
  std::vector<Box> retired_;  // tasks the Swarm replaced
  std::vector<nlohmann::json> services_;
  std::optional<std::vector<Box>> shownOnce_;
  bool failNext_ = false, unplaceable_ = false;
  int made_ = 0, starts_ = 0;
  klumo::testing::LocalServer server_;  // last: it goes first, while the rest is still there
};

}  // namespace lumod::testing
