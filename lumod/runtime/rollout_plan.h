// What one pass of the docker runtime does, worked out from the recorded
// deployments and the containers the Engine holds, and nothing else: a
// restarted lumod or a lost request lands in the same place.
//
// In each evon and region the target is the latest deployment that has not
// failed. Its release keeps `expect` containers (surplus ones, the newest
// first, go; missing ones are made). Containers of other releases stay until
// the target's all run ("start the new, then stop the old"). Earlier
// deployments still deploying are superseded. (Whether the target has
// succeeded follows from the instances lumod sees healthy: engine_runtime.h.)
// Containers of an evon and region without a target are removed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lumod/runtime/containers.h"

namespace lumod::runtime {

struct RolloutState {
  std::string deployment, evon, verstr, region;
  uint64_t expect = 0;
  std::string status;  // deploying, succeeded, superseded or failed
};

struct RolloutPlan {
  struct Create {
    size_t rollout;  // index into the rollouts given
    uint64_t count;
  };
  std::vector<Create> create;
  std::vector<std::string> start;   // container ids (made but never started)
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
// first.
RolloutPlan planRollouts(const std::vector<RolloutState>& rollouts,
                         const std::vector<Container>& containers);

}  // namespace lumod::runtime
