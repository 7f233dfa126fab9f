// What one pass of the docker runtime does, worked out from the recorded
// deployments and the containers the Engine holds, and nothing else: a
// restarted lumod or a lost request lands in the same place.
//
// In each evon and region the target is the latest deployment that has not
// failed. Its release keeps `expect` containers (surplus ones go, those
// failing their health check first, then the newest; missing ones are made;
// one that stopped for good, as after `docker kill`, is started again).
// Containers of other releases keep serving until the target's release has
// `expect` healthy ones ("start the new, then stop the old"). Earlier
// deployments still deploying are superseded. (Whether the target has
// succeeded follows from the instances lumod sees healthy: engine_runtime.h.)
// Containers of an evon and region without a target are removed.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lumod/runtime/containers.h"

namespace lumod::runtime {

struct RolloutState {
  std::string deployment, evon, verstr, region;
  uint64_t expect = 0;
  std::string status;   // deploying, succeeded, superseded or failed
  int64_t ctimeMs = 0;  // when it was made
};

struct RolloutPlan {
  struct Create {
    size_t rollout;  // index into the rollouts given
    uint64_t count;
  };
  std::vector<Create> create;
  std::vector<std::string> start;   // container ids (made but never started)
  std::vector<std::string> heal;    // container ids (stopped for good: started again)
  std::vector<std::string> remove;  // container ids
  struct Mark {
    std::string deployment, status;
  };
  std::vector<Mark> marks;
};

// The target of each evon and region ((evon, region) -> index into
// `rollouts`); adds to `marks` the earlier deployments it supersedes.
using Place = std::pair<std::string, std::string>;  // evon, region
std::map<Place, size_t> targetsOf(const std::vector<RolloutState>& rollouts,
                                  std::vector<RolloutPlan::Mark>& marks);

// `rollouts` in the order the deployments were made; `containers` oldest
// first; `healthy` the ids of those running and passing their health check.
RolloutPlan planRollouts(const std::vector<RolloutState>& rollouts,
                         const std::vector<Container>& containers,
                         const std::set<std::string>& healthy);

}  // namespace lumod::runtime
