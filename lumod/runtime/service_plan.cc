#include "lumod/runtime/service_plan.h"

namespace lumod::runtime {

ServicePlan planServices(const std::vector<RolloutState>& rollouts,
                         const std::vector<SwarmService>& services,
                         const std::map<std::string, uint64_t>& running,
                         const std::map<std::string, std::string>& rejected) {
  ServicePlan plan;
  auto target = targetsOf(rollouts, plan.marks);
  std::map<Place, std::vector<const SwarmService*>> placed;
  for (const auto& s : services) {
    if (!target.count({s.evon, s.region})) {
      plan.remove.push_back(s.id);
    } else {
      placed[{s.evon, s.region}].push_back(&s);
    }
  }
  for (const auto& [place, index] : target) {
    const RolloutState& t = rollouts[index];
    const SwarmService* mine = nullptr;
    std::vector<const SwarmService*> others;
    for (const SwarmService* s : placed[place]) {
      if (s->verstr == t.verstr && mine == nullptr) {
        mine = s;
      } else {
        others.push_back(s);
      }
    }
    bool done = false;
    if (t.expect == 0) {
      if (mine) plan.remove.push_back(mine->id);
      done = true;
    } else if (mine == nullptr) {
      plan.create.push_back(index);
    } else if (mine->replicas != t.expect) {
      plan.scale.emplace_back(mine->id, t.expect);
    } else {
      auto r = running.find(mine->id);
      done = r != running.end() && r->second == t.expect;
      auto why = rejected.find(mine->id);
      if (!done && t.status == "deploying" && why != rejected.end() &&
          mine->deployment == t.deployment) {
        plan.failures[t.deployment] = why->second;
        plan.remove.push_back(mine->id);
        continue;
      }
    }
    if (done || t.status == "succeeded") {
      for (const SwarmService* s : others) plan.remove.push_back(s->id);
    }
  }
  return plan;
}

}  // namespace lumod::runtime
