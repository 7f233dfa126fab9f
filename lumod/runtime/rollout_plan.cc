#include "lumod/runtime/rollout_plan.h"

#include <algorithm>

namespace lumod::runtime {

std::map<Place, size_t> targetsOf(const std::vector<RolloutState>& rollouts,
                                  std::vector<RolloutPlan::Mark>& marks) {
  std::map<Place, size_t> target;
  for (size_t i = 0; i < rollouts.size(); ++i) {
    if (rollouts[i].status != "failed") target[{rollouts[i].evon, rollouts[i].region}] = i;
  }
  for (size_t i = 0; i < rollouts.size(); ++i) {
    auto t = target.find({rollouts[i].evon, rollouts[i].region});
    if (rollouts[i].status == "deploying" && t != target.end() && t->second != i) {
      marks.push_back({rollouts[i].deployment, "superseded"});
    }
  }
  return target;
}

RolloutPlan planRollouts(const std::vector<RolloutState>& rollouts,
                         const std::vector<Container>& containers,
                         const std::set<std::string>& healthy) {
  RolloutPlan plan;
  auto target = targetsOf(rollouts, plan.marks);
  std::map<Place, std::vector<const Container*>> placed;
  for (const auto& c : containers) {
    if (c.state == "dead" || !target.count({c.evon, c.region})) {
      if (c.state != "removing") plan.remove.push_back(c.id);
    } else {
      placed[{c.evon, c.region}].push_back(&c);
    }
  }
  auto isHealthy = [&](const Container* c) {
    return c->state == "running" && healthy.count(c->id) > 0;
  };
  for (const auto& [place, index] : target) {
    const RolloutState& t = rollouts[index];
    std::vector<const Container*> mine, others;
    for (const Container* c : placed[place]) (c->verstr == t.verstr ? mine : others).push_back(c);
    // The healthy ones first, each part oldest first: the surplus at the
    // back goes, so a scale-down never takes a serving instance before an
    // ailing one.
    std::stable_partition(mine.begin(), mine.end(), isHealthy);
    while (mine.size() > t.expect) {
      plan.remove.push_back(mine.back()->id);
      mine.pop_back();
    }
    uint64_t serving = 0;
    for (const Container* c : mine) {
      if (c->state == "created") plan.start.push_back(c->id);
      if (c->state == "exited") plan.heal.push_back(c->id);
      serving += isHealthy(c);
    }
    uint64_t missing = t.expect - mine.size();
    if (missing > 0) plan.create.push_back({index, missing});
    if (serving == t.expect || t.status == "succeeded") {
      for (const Container* c : others) plan.remove.push_back(c->id);
    }
  }
  return plan;
}

}  // namespace lumod::runtime
