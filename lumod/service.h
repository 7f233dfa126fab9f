// The controller service: checks each request's signature, finds its
// operation and runs it in one transaction of the store.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/error.h"
#include "lumod/catalog.h"
#include "lumod/exchange.h"
#include "lumod/registry.h"
#include "lumod/runtime/runtime.h"
#include "lumod/settings.h"
#include "lumod/store.h"

namespace lumod {

class Service {
 public:
  using Clock = std::function<int64_t()>;  // milliseconds since 1970

  // Records the configured users in the store (each keeps the same user id
  // across restarts) and loads the catalog. `clock` is the wall clock unless
  // a test drives the time.
  static klumo::Result<std::unique_ptr<Service>> create(const Settings& settings, Store& store,
                                                        Clock clock = {});

  Reply handle(const Incoming& in);

 private:
  Service(const Settings& settings, Store& store, Catalog catalog, Clock clock);

  const Settings& settings_;
  Store& store_;
  Catalog catalog_;
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<Runtime> runtime_;
  std::map<std::string, int64_t> uids_;  // access key -> user id
  Clock clock_;
};

}  // namespace lumod
