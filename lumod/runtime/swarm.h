// The swarm runtime: each release of an evon in a region is a Swarm service
// on the manager Engine, its replicas the instance count, placed by the node
// label region=REGION; the instances are its tasks and their output comes
// from the service's logs. The Swarm places, restarts and moves the tasks
// (a node drained or lost); lumod schedules nothing itself.
#pragma once

#include "lumod/runtime/engine_runtime.h"
#include "lumod/runtime/services.h"

namespace lumod::runtime {

class SwarmRuntime : public EngineRuntime {
 public:
  static klumo::Result<std::unique_ptr<SwarmRuntime>> start(const state::Settings& settings,
                                                            state::Store& store,
                                                            const state::Catalog& catalog,
                                                            const state::Registry* registry);
  ~SwarmRuntime() override { stopWorker(); }

 private:
  friend class EngineRuntime;  // startOn makes it
  using EngineRuntime::EngineRuntime;

  // What the manager holds of lumod's: its services, every task, the nodes.
  struct Picture {
    std::vector<SwarmService> services;
    std::vector<SwarmTask> tasks;
    std::map<std::string, std::string> nodes;  // node id -> address
  };
  klumo::Result<Picture> look();

  klumo::Result<Outcome> reconcile(const Records& records) override;
  klumo::Result<std::vector<Container>> listInstances() override;
  void collectLogs(const std::vector<SwarmService>& services, const std::set<std::string>& evons);
  // Drains the tasks of the services `remove` names; takes out of it the
  // services whose tasks are kept back.
  void drainServices(std::vector<std::string>& remove, const std::vector<SwarmTask>& tasks,
                     const Records& records);
  // The tasks that are to run, as instances.
  std::vector<Container> instancesOf(const std::vector<SwarmService>& services,
                                     const std::vector<SwarmTask>& tasks,
                                     const std::map<std::string, std::string>& nodes) const;
};

}  // namespace lumod::runtime
