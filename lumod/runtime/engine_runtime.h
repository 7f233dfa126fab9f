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
#include "lumod/runtime/log_table.h"
#include "lumod/runtime/rollout_plan.h"
#include "lumod/runtime/router.h"
#include "lumod/runtime/runtime.h"

namespace lumod::runtime {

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
    auto api = EngineApi::open(settings.engine);
    if (api.err) return api.err;
    std::unique_ptr<R> rt(new R(store, catalog, registry, std::move(api.value)));
    if (auto err = rt->begin(settings)) return err;
    return rt;
  }

  // What a deployment's instances are made from.
  struct Recipe {
    ContainerSpec base;  // all but the instance
    std::string path;    // health check path, empty for none
    uint64_t port = 80;
    long timeoutMs = 1000;
    std::string failure;  // why it cannot be made, when it cannot

    // The port an instance `c` of it answers on at c.ip.
    uint64_t portOf(const Container& c) const {
      return c.hostPort > 0 ? static_cast<uint64_t>(c.hostPort) : port;
    }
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

  EngineRuntime(state::Store& store, const state::Catalog& catalog, const state::Registry* registry,
                std::unique_ptr<EngineApi> api)
      : store_(store), catalog_(catalog), registry_(registry), api_(std::move(api)) {}

  // Starts the router the settings ask for, reads the owner label and log
  // cursors, runs the first pass and starts the worker. The derived class's
  // destructor calls stopWorker() first.
  klumo::Error begin(const state::Settings& settings);
  void stopWorker();

  // evon "\n" region "\n" verstr -> a recipe of that release.
  using RecipeOfRelease = std::map<std::string, const Recipe*>;
  static RecipeOfRelease recipesByRelease(const Records& records);
  // Tells the router to leave out the instances `remove` names, before a
  // pass removes them; keeps back (takes out of `remove`) the last serving
  // ones of an evon and region whose target still wants instances.
  void drain(std::vector<std::string>& remove, const Records& records);

  // Makes the Engine match `records`; an error when it cannot be reached.
  virtual klumo::Result<Outcome> reconcile(const Records& records) = 0;
  // The instances as the Engine shows them now, as reconcile lists them;
  // it changes nothing.
  virtual klumo::Result<std::vector<Container>> listInstances() = 0;

  // Where reading the output of `source` (a container, a service) stopped.
  int64_t cursor(const std::string& source) const;
  // Keeps the lines and moves the cursors, in one transaction.
  void keepLines(const std::vector<LogLine>& lines, const std::map<std::string, int64_t>& moved);
  // Drops the cursors of sources that are gone.
  void forgetCursors(const std::set<std::string>& live);
  // The X-Registry-Auth value of the registry's pull user; empty without one.
  std::string pullAuth() const;

  state::Store& store_;
  const state::Catalog& catalog_;
  const state::Registry* registry_;
  std::unique_ptr<EngineApi> api_;  // the worker's alone
  std::string owner_;               // the owner label of this state's instances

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
  Records readRecords();
  Recipe recipeOf(const std::string& argsJson, int64_t ownerUid, const std::string& region,
                  const std::string& deployment, const std::string& evon) const;
  void record(const std::vector<RolloutPlan::Mark>& marks,
              const std::map<std::string, std::string>& failures);
  void paint(const std::vector<Container>& listed, const Records& records);
  // Points the router of each evon and region at its serving instances.
  void route(const std::vector<Seen>& seen, const Records& records,
             const RecipeOfRelease& recipeOfRelease);
  // The ids of the containers of `listed` that the Engine still shows in
  // the same run; none when it cannot be asked.
  std::set<std::string> stillSame(const std::vector<Container>& listed);
  // The deployments in flight whose release now runs `expect` healthy
  // instances, and nothing else, in its evon and region.
  std::vector<RolloutPlan::Mark> successes(const Records& records, const std::vector<Seen>& seen);

  std::unique_ptr<Router> router_;          // null without one; set before the worker starts
  std::string routeError_;                  // the router's last failure, said once
  std::mutex passMu_;                       // one pass at a time
  std::map<std::string, int64_t> cursors_;  // source -> last line's time (ns)
  std::map<std::string, Health> health_;

  std::mutex mu_;  // guards what follows; never held while the store is wanted
  std::vector<Seen> seen_;
  bool stop_ = false, woken_ = false, busy_ = false;
  std::condition_variable cv_;
  std::thread worker_;
};

}  // namespace lumod::runtime
