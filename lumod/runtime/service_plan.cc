#include "lumod/runtime/service_plan.h"

namespace lumod::runtime {
namespace {

// The service of `t`'s release (`same`, oldest first) that becomes its own,
// or none when a new one is to be made.
const SwarmService* ownService(const RolloutState& t,
                               const std::vector<const SwarmService*>& same) {
  const SwarmService *madeForIt = nullptr, *atCount = nullptr, *below = nullptr;
  for (const SwarmService* s : same) {
    if (s->deployment == t.deployment) madeForIt = s;
    if (s->replicas == t.expect) atCount = s;
    if (s->replicas < t.expect && (below == nullptr || s->replicas >= below->replicas)) below = s;
  }
  return madeForIt ? madeForIt : atCount ? atCount : below;
}

}  // namespace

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
    std::vector<const SwarmService*> same, others;
    for (const SwarmService* s : placed[place])
      (s->verstr == t.verstr ? same : others).push_back(s);
    if (t.expect == 0) {
      for (const SwarmService* s : placed[place]) plan.remove.push_back(s->id);
      continue;
    }
    const SwarmService* mine = ownService(t, same);
    for (const SwarmService* s : same) {
      if (s == mine) continue;
      others.push_back(s);
      plan.outgoing.insert(s->id);
    }
    bool done = false;
    if (mine == nullptr) {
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
