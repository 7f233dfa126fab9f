// The controller service: checks that each request names this controller
// and bears a good signature, finds its operation and runs it in one
// transaction of the store (a read beside the writer when it only reads).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "lumod/runtime/runtime.h"
#include "lumod/server/exchange.h"
#include "lumod/server/own_hosts.h"
#include "lumod/state/catalog.h"
#include "lumod/state/registry.h"
#include "lumod/state/settings.h"
#include "lumod/state/store.h"

namespace lumod::server {

class Service {
 public:
  using Clock = std::function<int64_t()>;  // milliseconds since 1970

  // Records the configured users in the store (each keeps the same user id
  // across restarts) and loads the catalog. `clock` is the wall clock unless
  // a test drives the time; the runtime keeps `router`, when given, pointed
  // at the serving instances.
  static klumo::Result<std::unique_ptr<Service>> create(const state::Settings& settings,
                                                        state::Store& store, Clock clock = {},
                                                        runtime::Router* router = nullptr);

  // From now on, requests whose Host is not one of `hosts` get a 421.
  // Called before serving starts.
  void answerOnlyFor(OwnHosts hosts) { hosts_.emplace(std::move(hosts)); }

  // Replaces the users (access key -> secret key) for the requests that
  // arrive from now on; a request under way keeps the users it began with.
  // New users are recorded in the store first; on a failure nothing changes.
  klumo::Error replaceUsers(const std::map<std::string, std::string>& users);

  Reply handle(const Incoming& in);

  // The instances of every evon by state, for the metrics: one read of the
  // state beside the requests.
  std::map<std::string, uint64_t> instanceStates();

 private:
  struct Users {
    std::map<std::string, std::string> keys;  // access key -> secret key
    std::map<std::string, int64_t> uids;      // access key -> user id
  };

  Service(const state::Settings& settings, state::Store& store, state::Catalog catalog,
          Clock clock);

  const state::Settings& settings_;
  state::Store& store_;
  state::Catalog catalog_;
  std::unique_ptr<state::Registry> registry_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::atomic<std::shared_ptr<const Users>> users_;
  std::optional<OwnHosts> hosts_;
  Clock clock_;
};

}  // namespace lumod::server
