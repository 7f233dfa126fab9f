// What the docker and swarm runtimes share: instances that really run on
// an Engine.
//
// Requests only record (a deployment's rollout row, an evon's removal) and
// read the last picture of what runs. A worker thread makes the Engine
// match the records in passes, collects the instances' output into the log
// table, probes health checks and paints that picture. Everything it needs
// lives in the records and in the labels of what it made on the Engine, so
// a lumod killed at any point and started again carries on where it
// stopped: no instance lost, none twice. A deployment has succeeded once its
// release runs `expect` healthy instances and nothing else is left where it
// runs.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "lumod/runtime/containers.h"
#include "lumod/runtime/log_follow.h"
#include "lumod/runtime/rollout_plan.h"
#include "lumod/runtime/runtime.h"

namespace lumod::runtime {

// The state of an instance while the Engine cannot be reached.
inline constexpr const char* kEngineUnreachable = "unknown (Engine unreachable)";

class EngineRuntime : public Runtime {
 public:
  ~EngineRuntime() override;

  uint64_t deploy(const RuntimeCall& c, const DeployOrder& o) override;
  void describe(const RuntimeCall& c, const std::string& evon, DeploymentRow& row) override;
  std::vector<InstanceRow> instances(const RuntimeCall& c, const std::string& evon,
                                     const std::string& region, const std::string& verstr) override;
  InstanceCounts counts(const RuntimeCall& c, const std::string& evon, const std::string& verstr,
                        const std::string& region) override;
  void dropEvon(const RuntimeCall& c, const std::string& evon) override;

  // One pass, now (the worker runs them on its own; start-up calls it).
  void pass();

 protected:
  // Opens the Engine at settings.engine, makes the runtime R on it, takes up
  // the instances of earlier runs (one pass before returning) and starts
  // the worker.
  template <class R>
  static klumo::Result<std::unique_ptr<R>> startOn(const state::Settings& settings,
                                                   state::Store& store,
                                                   const state::Catalog& catalog,
                                                   const state::Registry* registry) {
    EngineLimits limits;
    limits.call = std::chrono::milliseconds(settings.engineCallMs);
    auto api = EngineApi::open(settings.engine, limits);
    if (api.err) return api.err;
    std::unique_ptr<R> rt(new R(settings, store, catalog, registry, std::move(api.value)));
    if (auto err = rt->begin()) return err;
    return rt;
  }

  // What a deployment's instances are made from.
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
  // What a pass did: the instances as they are now, and the deployments that
  // moved on or failed (id -> the Engine's reason).
  struct Outcome {
    std::vector<Container> instances;
    std::vector<RolloutPlan::Mark> marks;
    std::map<std::string, std::string> failures;
  };

  EngineRuntime(const state::Settings& settings, state::Store& store, const state::Catalog& catalog,
                const state::Registry* registry, std::unique_ptr<EngineApi> api);

  // Reads the owner label, starts following the instances' output, runs the
  // first pass and starts the worker and the watch on the Engine's events.
  // The derived class's destructor calls stopWorker() first.
  klumo::Error begin();
  void stopWorker();

  // Makes the Engine match `records`; an error when it cannot be reached.
  virtual klumo::Result<Outcome> reconcile(const Records& records) = 0;
  // The instances as the Engine shows them now, as reconcile lists them;
  // it changes nothing.
  virtual klumo::Result<std::vector<Container>> listInstances() = 0;

  // The Engine's events that may change what runs (the filters of its
  // /events call, as JSON): each one wakes the worker.
  virtual std::string eventFilters() const = 0;
  // The X-Registry-Auth value of the registry's pull user; empty without one.
  std::string pullAuth() const;

  state::Store& store_;
  const state::Catalog& catalog_;
  const state::Registry* registry_;
  const state::Settings& settings_;
  std::unique_ptr<EngineApi> api_;     // safe from any thread
  std::string owner_;                  // the owner label of this state's instances
  std::unique_ptr<LogFollower> logs_;  // follows the sources each pass lists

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

  void run();
  void wake();
  // Follows the Engine's events until stopped, waking the worker on each.
  void watchEvents();
  Records readRecords();
  Recipe recipeOf(const std::string& argsJson, int64_t ownerUid, const std::string& region,
                  const std::string& deployment, const std::string& evon) const;
  void record(const std::vector<RolloutPlan::Mark>& marks,
              const std::map<std::string, std::string>& failures);
  void paint(const std::vector<Container>& listed, const Records& records);
  // The ids of the containers of `listed` that the Engine still shows in
  // the same run; none when it cannot be asked.
  std::set<std::string> stillSame(const std::vector<Container>& listed);
  // The deployments in flight whose release now runs `expect` healthy
  // instances, and nothing else, in its evon and region.
  std::vector<RolloutPlan::Mark> successes(const Records& records, const std::vector<Seen>& seen);

  std::mutex passMu_;  // one pass at a time
  std::map<std::string, Health> health_;

  std::mutex mu_;  // guards what follows; never held while the store is wanted
  std::vector<Seen> seen_;
  // The last pass could not reach the Engine: what seen_ shows is old.
  bool engineDown_ = false;
  bool stop_ = false, woken_ = false, busy_ = false;
  std::condition_variable cv_;
  std::thread worker_;
  std::shared_ptr<klumo::Context> watching_;  // cancelled to stop the watch
  std::thread watcher_;
};

}  // namespace lumod::runtime
