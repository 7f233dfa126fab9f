// The docker runtime: each instance is a container of one Docker Engine.
//
// Requests only record (a deployment's rollout row, an evon's removal) and
// read the last picture of what runs. A worker thread makes the Engine
// match the records in passes (lumod/runtime/rollout_plan.h), collects the
// containers' output into the log table, probes health checks and paints
// that picture. Everything it needs lives in the records and in the
// containers' labels, so a lumod killed at any point and started again
// carries on where it stopped: no container lost, none twice.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "lumod/runtime/containers.h"
#include "lumod/runtime/rollout_plan.h"
#include "lumod/runtime/runtime.h"

namespace lumod {

class DockerRuntime : public Runtime {
 public:
  // Opens the Engine connection, takes up the containers of earlier runs
  // (one pass before returning) and starts the worker.
  static klumo::Result<std::unique_ptr<DockerRuntime>> start(const Settings& settings, Store& store,
                                                             const Catalog& catalog,
                                                             const Registry* registry);
  ~DockerRuntime() override;

  uint64_t deploy(const RuntimeCall& c, const DeployOrder& o) override;
  void describe(const RuntimeCall& c, const std::string& evon, DeploymentRow& row) override;
  std::vector<InstanceRow> instances(const RuntimeCall& c, const std::string& evon,
                                     const std::string& region,
                                     const std::string& verstr) override;
  InstanceCounts counts(const RuntimeCall& c, const std::string& evon, const std::string& verstr,
                        const std::string& region) override;
  void dropEvon(const RuntimeCall& c, const std::string& evon) override;

  // One pass, now (the worker runs them on its own; tests and start-up call it).
  void pass();

 private:
  // An instance as the last pass saw it.
  struct Seen {
    Container c;
    std::string status;
    bool counted = false;    // running and healthy
    bool unhealthy = false;  // running and failing its health check
  };
  struct Health {
    int failures = 0;
    bool ok = false;
  };
  // What a deployment's containers are made from.
  struct Recipe {
    ContainerSpec base;  // all but the instance
    std::string path;    // health check path, empty for none
    uint64_t port = 80;
    long timeoutMs = 1000;
    std::string failure;  // why it cannot be made, when it cannot
  };
  struct Records {
    std::vector<RolloutState> rollouts;
    std::map<std::string, Recipe> recipes;  // deployment id -> recipe
    std::set<std::string> evons;
  };

  DockerRuntime(Store& store, const Catalog& catalog, const Registry* registry,
                std::unique_ptr<EngineApi> api)
      : store_(store), catalog_(catalog), registry_(registry), api_(std::move(api)) {}

  void run();
  void wake();
  Records readRecords();
  Recipe recipeOf(const std::string& argsJson, int64_t ownerUid, const std::string& region,
                  const std::string& deployment, const std::string& evon);
  void collectLogs(const std::vector<Container>& listed, const std::set<std::string>& evons);
  // Carries out the plan; the failures by deployment id.
  std::map<std::string, std::string> act(const RolloutPlan& plan, Records& records,
                                         const std::vector<Container>& listed);
  void record(const RolloutPlan& plan, const std::map<std::string, std::string>& failures);
  void paint(const std::vector<Container>& listed, const Records& records);

  Store& store_;
  const Catalog& catalog_;
  const Registry* registry_;
  std::unique_ptr<EngineApi> api_;  // the worker's alone
  std::string owner_;               // the owner label of this state's containers

  std::mutex passMu_;  // one pass at a time
  std::map<std::string, int64_t> cursors_;  // container id -> last log line's time (ns)
  std::map<std::string, Health> health_;
  std::set<std::string> pulled_;

  std::mutex mu_;  // guards what follows; never held while the store is wanted
  std::vector<Seen> seen_;
  bool stop_ = false, woken_ = false, busy_ = false;
  std::condition_variable cv_;
  std::thread worker_;
};

}  // namespace lumod
