// Where the instances of deployments run. The model records deployments and
// asks the runtime to make them so; the runtime says what runs.
//   sim     instances exist as rows that start after the settle time;
//   docker  each instance is a container of one Docker Engine;
// Every call happens inside the transaction of one request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/records.h"
#include "base/error.h"
#include "lumod/state/catalog.h"
#include "lumod/state/settings.h"
#include "lumod/state/store.h"

namespace lumod::state {
class Registry;
}

namespace lumod::runtime {

// The request's transaction and instant.
struct RuntimeCall {
  state::Tx& tx;
  int64_t nowMs;
};

// A deployment as recorded: the row's order number, its record and the
// instant it was made.
struct DeploymentRow {
  int64_t seq = 0;
  klumo::api::Deployment d;
  int64_t ctimeMs = 0;
};

struct DeployOrder {
  std::string deploymentId;
  std::string evon;
  klumo::api::Release release;
  std::string region;
  uint64_t expect = 0;
};

// One instance as `instance` lists it.
struct InstanceRow {
  std::string region, verstr, id;
  int64_t ctimeMs = 0;
  std::string status;
};

struct InstanceCounts {
  uint64_t actual = 0;     // running (and healthy where a health check is set)
  uint64_t unhealthy = 0;  // running but failing their health check
};

class Runtime {
 public:
  virtual ~Runtime() = default;

  // Starts the deployment `o` and returns how many instances of the release
  // the region ran before; the caller writes the deployment's row after,
  // in the same transaction, with that count as its origin.
  virtual uint64_t deploy(const RuntimeCall& c, const DeployOrder& o) = 0;
  // Fills the state word and explanation of a deployment of `evon`.
  virtual void describe(const RuntimeCall& c, const std::string& evon, DeploymentRow& row) = 0;
  // The instances of `evon`, narrowed by region and version when those are
  // not empty, by region, release order and age.
  virtual std::vector<InstanceRow> instances(const RuntimeCall& c, const std::string& evon,
                                             const std::string& region,
                                             const std::string& verstr) = 0;
  virtual InstanceCounts counts(const RuntimeCall& c, const std::string& evon,
                                const std::string& verstr, const std::string& region) = 0;
  // The evon is going away with its records: stop everything of it.
  virtual void dropEvon(const RuntimeCall& c, const std::string& evon) = 0;
};

// The runtime `settings` choose. The docker runtime works on `store` beside
// the requests and takes up the instances it owns from earlier runs.
klumo::Result<std::unique_ptr<Runtime>> makeRuntime(const state::Settings& settings,
                                                    state::Store& store,
                                                    const state::Catalog& catalog,
                                                    const state::Registry* registry);

}  // namespace lumod::runtime
