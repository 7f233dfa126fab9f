// The docker runtime: each instance is a container of one Docker Engine,
// named after the instance and labelled with its owner, evon, release,
// region, instance and deployment. Passes follow the rollout plan
// (lumod/runtime/rollout_plan.h).
#pragma once

#include "lumod/runtime/engine_runtime.h"

namespace lumod::runtime {

class DockerRuntime : public EngineRuntime {
 public:
  // Opens the Engine connection, takes up the containers of earlier runs
  // (one pass before returning) and starts the worker.
  static klumo::Result<std::unique_ptr<DockerRuntime>> start(const state::Settings& settings,
                                                             state::Store& store,
                                                             const state::Catalog& catalog,
                                                             const state::Registry* registry,
                                                             Router* router = nullptr);
  ~DockerRuntime() override { stopWorker(); }

 private:
  friend class EngineRuntime;  // startOn makes it
  using EngineRuntime::EngineRuntime;

  klumo::Result<Outcome> reconcile(const Records& records) override;
  klumo::Result<std::vector<Container>> listInstances() override {
    return listContainers(*api_, owner_);
  }
  std::string eventFilters() const override;
  // Follows the output of the listed containers of evons that exist.
  void collectLogs(const std::vector<Container>& listed, const std::set<std::string>& evons);
  // Carries out the plan; the failures by deployment id.
  std::map<std::string, std::string> act(const RolloutPlan& plan, const Records& records,
                                         const std::vector<Container>& listed);

  // Drains and removes the containers `ids` of `listed`.
  void drain(const std::vector<std::string>& ids, const Records& records,
             const std::vector<Container>& listed);
  // Creates and starts `count` containers of `base` for `evon`.
  klumo::Error makeContainers(const ContainerSpec& base, const std::string& evon, uint64_t count);

  std::set<std::string> pulled_;
};

}  // namespace lumod::runtime
