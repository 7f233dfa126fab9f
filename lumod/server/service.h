// The controller service: checks each request's signature, finds its
// operation and runs it in one transaction of the store.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/error.h"
#include "lumod/runtime/runtime.h"
#include "lumod/server/exchange.h"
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

  Reply handle(const Incoming& in);

 private:
  Service(const state::Settings& settings, state::Store& store, state::Catalog catalog,
          Clock clock);

  const state::Settings& settings_;
  state::Store& store_;
  state::Catalog catalog_;
  std::unique_ptr<state::Registry> registry_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::map<std::string, int64_t> uids_;  // access key -> user id
  Clock clock_;
};

}  // namespace lumod::server
