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
// runs; one that has not got `expect` healthy instances by its deadline
// fails with the last answer of its probes or the end of its containers,
// and the one before it goes on serving.
//
// An instance that goes is drained: taken out of the router first, sent the
// stop signal after the drain time, given the grace time to end, and
// removed; all that go in one pass go side by side, beside the passes.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "lumod/runtime/containers.h"
#include "lumod/runtime/log_follow.h"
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

  // The wall clock's milliseconds since 1970.
  static int64_t wallMs();

 protected:
  // Opens the Engine at settings.engine, makes the runtime R on it, takes up
  // the instances of earlier runs (one pass before returning) and starts
  // the worker.
  template <class R>
  static klumo::Result<std::unique_ptr<R>> startOn(const state::Settings& settings,
                                                   state::Store& store,
                                                   const state::Catalog& catalog,
                                                   const state::Registry* registry,
                                                   Router* router) {
    EngineLimits limits;
    limits.call = std::chrono::milliseconds(settings.engineCallMs);
    auto api = EngineApi::open(settings.engine, limits);
    if (api.err) return api.err;
    std::unique_ptr<R> rt(new R(settings, store, catalog, registry, std::move(api.value)));
    rt->times_ = {settings.stopGraceMs, settings.drainMs, settings.rolloutDeadlineMs};
    rt->router_ = router;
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
    // Instances or services of a target's release that go once the target
    // is healthy (a swarm scale-down's old service): they serve meanwhile,
    // but do not count for the target.
    std::set<std::string> outgoing;
  };

  // The time limits of a rollout (lumod's settings).
  struct Times {
    int64_t graceMs = 10000, drainMs = 1000, deadlineMs = 300000;
  };
  // Removes one instance (a container, a service) on its own connection.
  using RemoveFn = std::function<klumo::Error(EngineApi&, const std::string&)>;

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

  // Drains `ids` (containers or services) and removes them with `remove`,
  // beside the passes; those already going are left as they are.
  void retire(const std::vector<std::string>& ids, const std::string& what, RemoveFn remove,
              const Records& records);
  // Keeps `problem` as what went wrong last for `deployment`, the reason it
  // fails with at its deadline.
  void notice(const std::string& deployment, const std::string& problem) {
    problems_[deployment] = problem;
  }
  // Whether the Engine answered (and refused) rather than not answering.
  static bool engineAnswered(const klumo::Error& err) {
    return err.text().rfind("Error response from daemon", 0) == 0;
  }
  // Whether `id` is being drained and removed, or has been.
  bool retiring(const std::string& id) const;
  // The ids of the instances the last pass saw running and healthy.
  const std::set<std::string>& healthy() const { return healthy_; }

  Times times_;
  Router* router_ = nullptr;  // none: no stable address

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
    uint64_t port = 0;       // where it serves at c.ip
  };
  struct Health {
    int failures = 0;
    bool ok = false;
    std::string answer;  // the last probe's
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
  // Tells the router which instances serve: `seen`'s healthy ones that are
  // not going, in every evon and region that has a deployment. False when
  // the router could not be told.
  bool route(const std::vector<Seen>& seen, const Records& records);
  // What went wrong last for the release of each target (deployment id ->
  // the probe's answer or the container's end), from `seen`.
  void noteProblems(const std::vector<Seen>& seen, const Records& records);
  // The targets still deploying that are past their deadline without
  // `expect` healthy instances, with the reason they failed.
  std::map<std::string, std::string> overdue(const Records& records, int64_t nowMs);
  // The lines of lumod's log for what the records and the picture changed.
  void logOutcome(const std::vector<RolloutPlan::Mark>& marks,
                  const std::map<std::string, std::string>& failures, const Records& records);
  // The ids of the containers of `listed` that the Engine still shows in
  // the same run; none when it cannot be asked.
  std::set<std::string> stillSame(const std::vector<Container>& listed);
  // The deployments in flight whose release now runs `expect` healthy
  // instances, and nothing else, in its evon and region.
  std::vector<RolloutPlan::Mark> successes(const Records& records, const std::vector<Seen>& seen);
  // Why an instance of the release waits to be placed (a Swarm task that
  // no node can take, as when its region's nodes are lost); empty if none.
  std::string pendingReason(const std::string& evon, const std::string& verstr,
                            const std::string& region) const;
  // Whether `s` is one of the healthy instances of target `t`.
  bool countsFor(const Seen& s, const RolloutState& t) const;

  std::mutex passMu_;  // one pass at a time
  std::map<std::string, Health> health_;
  std::set<std::string> healthy_;
  std::map<std::string, std::string> problems_;  // deployment id -> what went wrong last
  std::map<std::string, int64_t> lastExit_;      // container id -> the code of its last end
  std::string engineError_;                      // the last pass's, empty when it went well
  std::string routed_;                           // the routes last given, as text
  std::set<std::string> outgoing_;               // the last pass's Outcome::outgoing

  mutable std::mutex mu_;  // guards what follows; never held while the store is wanted
  std::vector<Seen> seen_;
  std::set<std::string> retiring_;
  // Removed, but maybe still in a listing taken before: never served again.
  std::set<std::string> removed_;
  std::vector<std::thread> retirers_;
  bool stop_ = false, woken_ = false, busy_ = false;
  std::condition_variable cv_;
  std::thread worker_;
  std::shared_ptr<klumo::Context> watching_;  // cancelled to stop the watch
  std::thread watcher_;
};

}  // namespace lumod::runtime
