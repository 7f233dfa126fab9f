#include "lumod/runtime/rollout_plan.h"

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
                         const std::vector<Container>& containers) {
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
  for (const auto& [place, index] : target) {
    const RolloutState& t = rollouts[index];
    std::vector<const Container*> mine, others;
    for (const Container* c : placed[place]) (c->verstr == t.verstr ? mine : others).push_back(c);
    while (mine.size() > t.expect) {
      plan.remove.push_back(mine.back()->id);
      mine.pop_back();
    }
    bool allRun = true;
    for (const Container* c : mine) {
      if (c->state == "created") plan.start.push_back(c->id);
      allRun = allRun && c->state == "running";
    }
    uint64_t missing = t.expect - mine.size();
    if (missing > 0) plan.create.push_back({index, missing});
    bool done = missing == 0 && allRun;
    if (done || t.status == "succeeded") {
      for (const Container* c : others) plan.remove.push_back(c->id);
    }
  }
  return plan;
}

}  // namespace lumod::runtime
