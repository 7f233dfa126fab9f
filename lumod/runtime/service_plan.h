// What one pass of the swarm runtime does: the rollout plan's rules with a
// service per release of an evon in a region in place of containers.
//   - the target has one service of its release with `expect` replicas: the
//     one made for it, else one of its release at that count, else one with
//     fewer replicas, scaled up; else a new service is made (removed at 0);
//   - other services of the evon and region go once the target's tasks all
//     run and pass their health check; services without a target go;
//   - a task of the target that the Engine rejected fails the target.
// A smaller count of the same release is a new service too, so that what
// goes is drained: the Swarm, not lumod, picks the tasks a lower replica
// count stops, and stops them at once, while a whole service can be taken
// out of the router before it goes.
#pragma once

#include <map>
#include <set>

#include "lumod/runtime/rollout_plan.h"
#include "lumod/runtime/services.h"

namespace lumod::runtime {

struct ServicePlan {
  std::vector<size_t> create;  // indexes into the rollouts: a service for each
  std::vector<std::pair<std::string, uint64_t>> scale;  // service id, replicas
  std::vector<std::string> remove;                      // service ids
  // Services of a target's release that go once the target is healthy:
  // their tasks do not count for it.
  std::set<std::string> outgoing;
  std::vector<RolloutPlan::Mark> marks;
  std::map<std::string, std::string> failures;  // deployment id -> reason
};

// `running`: service id -> its tasks that run and pass their health check;
// `rejected`: service id -> why the Engine rejected one of its tasks.
ServicePlan planServices(const std::vector<RolloutState>& rollouts,
                         const std::vector<SwarmService>& services,
                         const std::map<std::string, uint64_t>& running,
                         const std::map<std::string, std::string>& rejected);

}  // namespace lumod::runtime
