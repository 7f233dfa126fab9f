#include "lumod/runtime/docker.h"

#include <atomic>
#include <thread>

#include "lumod/runtime/log_frames.h"
#include "lumod/state/ids.h"

namespace lumod::runtime {

klumo::Result<std::unique_ptr<DockerRuntime>> DockerRuntime::start(
    const state::Settings& settings, state::Store& store, const state::Catalog& catalog,
    const state::Registry* registry) {
  return startOn<DockerRuntime>(settings, store, catalog, registry);
}

// The Engine makes containers side by side much faster than one after
// another, so a few connections share the work; the first failure stops it.
klumo::Error DockerRuntime::makeContainers(const ContainerSpec& base, const std::string& evon,
                                           uint64_t count) {
  constexpr uint64_t kLanes = 8;
  std::mutex mu;
  klumo::Error first;
  std::atomic<uint64_t> next{0};
  auto lane = [&] {
    auto api = EngineApi::open(api_->address());
    if (api.err) {
      std::lock_guard<std::mutex> lock(mu);
      if (!first) first = api.err;
      return;
    }
    while (next.fetch_add(1) < count) {
      {
        std::lock_guard<std::mutex> lock(mu);
        if (first) return;
      }
      ContainerSpec spec = base;
      spec.instance = evon + "-" + state::randomHex(10);
      auto id = createContainer(*api.value, spec);
      klumo::Error err = id.err ? id.err : startContainer(*api.value, id.value);
      if (err) {
        if (!id.err) removeContainer(*api.value, id.value);
        std::lock_guard<std::mutex> lock(mu);
        if (!first) first = err;
        return;
      }
    }
  };
  std::vector<std::thread> lanes;
  for (uint64_t i = 0; i < std::min(count, kLanes); ++i) lanes.emplace_back(lane);
  for (auto& l : lanes) l.join();
  return first;
}

klumo::Result<EngineRuntime::Outcome> DockerRuntime::reconcile(const Records& records) {
  auto listed = listInstances();
  if (listed.err) return listed.err;
  collectLogs(listed.value, records.evons);
  RolloutPlan plan = planRollouts(records.rollouts, listed.value);
  drain(plan.remove, records);
  Outcome out;
  out.failures = act(plan, records, listed.value);
  out.marks = plan.marks;
  bool changed = !plan.remove.empty() || !plan.start.empty() || !plan.create.empty();
  if (changed) {
    auto now = listInstances();
    if (!now.err) listed = std::move(now);
  }
  std::set<std::string> live;
  for (const auto& c : listed.value) live.insert(c.id);
  forgetCursors(live);
  out.instances = std::move(listed.value);
  return out;
}

void DockerRuntime::collectLogs(const std::vector<Container>& listed,
                                const std::set<std::string>& evons) {
  std::vector<LogLine> lines;
  std::map<std::string, int64_t> moved;
  for (const auto& c : listed) {
    if (!evons.count(c.evon) || c.state == "created") continue;
    int64_t after = cursor(c.id);
    auto body = containerLogs(*api_, c.id, after / 1000000000);
    if (body.err) continue;
    for (auto& l : splitFrames(body.value, after)) {
      lines.push_back(
          {c.evon, c.verstr, c.region, c.instance, l.atNs / 1000000, l.type, std::move(l.text)});
      moved[c.id] = std::max(moved[c.id], l.atNs);
    }
  }
  keepLines(lines, moved);
}

std::map<std::string, std::string> DockerRuntime::act(const RolloutPlan& plan,
                                                      const Records& records,
                                                      const std::vector<Container>& listed) {
  std::map<std::string, std::string> failures;  // deployment id -> reason
  std::map<std::string, std::string> deploymentOf;
  for (const auto& c : listed) deploymentOf[c.id] = c.deployment;
  for (const auto& id : plan.remove) removeContainer(*api_, id);
  for (const auto& id : plan.start) {
    if (auto err = startContainer(*api_, id)) failures.emplace(deploymentOf[id], err.text());
  }
  for (const auto& create : plan.create) {
    const RolloutState& t = records.rollouts[create.rollout];
    const Recipe& recipe = records.recipes.at(t.deployment);
    if (!recipe.failure.empty()) {
      failures.emplace(t.deployment, recipe.failure);
      continue;
    }
    if (registry_ && !pulled_.count(recipe.base.image)) {
      if (auto err = pullImage(*api_, recipe.base.image, pullAuth())) {
        failures.emplace(t.deployment, err.text());
        continue;
      }
      pulled_.insert(recipe.base.image);
    }
    if (auto err = makeContainers(recipe.base, t.evon, create.count)) {
      failures.emplace(t.deployment, err.text());
    }
  }
  // A deployment that failed leaves nothing of its own behind.
  if (!failures.empty()) {
    auto again = listInstances();
    if (!again.err) {
      for (const auto& c : again.value) {
        if (failures.count(c.deployment)) removeContainer(*api_, c.id);
      }
    }
  }
  return failures;
}

}  // namespace lumod::runtime
