#include "lumod/runtime/docker.h"

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "lumod/runtime/runtime_log.h"
#include "lumod/state/ids.h"

namespace lumod::runtime {

klumo::Result<std::unique_ptr<DockerRuntime>> DockerRuntime::start(const state::Settings& settings,
                                                                   state::Store& store,
                                                                   const state::Catalog& catalog,
                                                                   const state::Registry* registry,
                                                                   Router* router) {
  return startOn<DockerRuntime>(settings, store, catalog, registry, router);
}

// The Engine makes containers side by side much faster than one after
// another, so a few lanes share the work, each on a connection of its own;
// the first failure stops it.
klumo::Error DockerRuntime::makeContainers(const ContainerSpec& base, const std::string& evon,
                                           uint64_t count) {
  constexpr uint64_t kLanes = 8;
  std::mutex mu;
  klumo::Error first;
  std::atomic<uint64_t> next{0};
  auto lane = [&] {
    while (next.fetch_add(1) < count) {
      {
        std::lock_guard<std::mutex> lock(mu);
        if (first) return;
      }
      ContainerSpec spec = base;
      spec.instance = evon + "-" + state::randomHex(10);
      auto id = createContainer(*api_, spec);
      klumo::Error err = id.err ? id.err : startContainer(*api_, id.value);
      if (err) {
        if (!id.err) removeContainer(*api_, id.value);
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
  // What is being drained is no longer the plan's to count or to act on.
  std::vector<Container> staying;
  for (const auto& c : listed.value) {
    if (!retiring(c.id)) staying.push_back(c);
  }
  RolloutPlan plan = planRollouts(records.rollouts, staying, healthy());
  Outcome out;
  out.failures = act(plan, records, listed.value);
  out.marks = plan.marks;
  bool changed =
      !plan.remove.empty() || !plan.start.empty() || !plan.create.empty() || !plan.heal.empty();
  if (changed) {
    auto now = listInstances();
    if (!now.err) listed = std::move(now);
  }
  out.instances = std::move(listed.value);
  return out;
}

void DockerRuntime::collectLogs(const std::vector<Container>& listed,
                                const std::set<std::string>& evons) {
  std::vector<LogSource> sources;
  for (const auto& c : listed) {
    if (!evons.count(c.evon) || c.state == "created") continue;
    sources.push_back({c.id, false, c.evon, c.verstr, c.region, c.instance});
  }
  logs_->follow(sources);
}

std::string DockerRuntime::eventFilters() const {
  nlohmann::json f = {{"type", {"container"}}, {"label", {"lumo.owner=" + owner_}}};
  return f.dump();
}

void DockerRuntime::drain(const std::vector<std::string>& ids, const Records& records,
                          const std::vector<Container>& listed) {
  if (ids.empty()) return;
  std::set<std::string> places;
  for (const auto& c : listed) {
    if (std::find(ids.begin(), ids.end(), c.id) != ids.end())
      places.insert(c.evon + " " + c.verstr + " in " + c.region);
  }
  std::string what = "containers (";
  for (const auto& p : places) what += (what.back() == '(' ? "" : ", ") + p;
  what += ")";
  int64_t grace = times_.graceMs;
  retire(
      ids, what,
      [grace](EngineApi& api, const std::string& id) {
        return stopAndRemoveContainer(api, id, grace);
      },
      records);
}

std::map<std::string, std::string> DockerRuntime::act(const RolloutPlan& plan,
                                                      const Records& records,
                                                      const std::vector<Container>& listed) {
  std::map<std::string, std::string> failures;  // deployment id -> reason
  // The Engine's refusal fails the deployment now; an Engine that did not
  // answer is tried again on the next passes, until the deadline.
  auto failed = [&](const std::string& deployment, const klumo::Error& err) {
    if (engineAnswered(err)) {
      failures.emplace(deployment, "The instances cannot start: " + err.text());
    } else {
      notice(deployment, err.text());
      logLine("deployment " + deployment + ": " + err.text() + "; trying again");
    }
  };
  std::map<std::string, const Container*> byId;
  for (const auto& c : listed) byId[c.id] = &c;
  drain(plan.remove, records, listed);
  for (const auto& id : plan.start) {
    if (auto err = startContainer(*api_, id)) failed(byId[id]->deployment, err);
  }
  for (const auto& id : plan.heal) {
    const Container& c = *byId[id];
    logLine("healing " + c.instance + " (" + c.evon + " " + c.verstr + " in " + c.region +
            "): it stopped" +
            (c.exitCode >= 0 ? " with code " + std::to_string(c.exitCode) : std::string()) +
            "; starting it again");
    if (auto err = startContainer(*api_, id)) logLine("healing " + c.instance + ": " + err.text());
  }
  for (const auto& create : plan.create) {
    const RolloutState& t = records.rollouts[create.rollout];
    const Recipe& recipe = records.recipes.at(t.deployment);
    if (!recipe.failure.empty()) {
      failures.emplace(t.deployment, "The instances cannot start: " + recipe.failure);
      continue;
    }
    if (registry_ && !pulled_.count(recipe.base.image)) {
      if (auto err = pullImage(*api_, recipe.base.image, pullAuth())) {
        failed(t.deployment, err);
        continue;
      }
      pulled_.insert(recipe.base.image);
    }
    logLine("deployment " + t.deployment + " of " + t.evon + " in " + t.region + ": making " +
            std::to_string(create.count) + " instances of " + t.verstr);
    if (auto err = makeContainers(recipe.base, t.evon, create.count)) failed(t.deployment, err);
  }
  // A deployment that failed leaves nothing of its own behind.
  if (!failures.empty()) {
    auto again = listInstances();
    if (!again.err) {
      std::vector<std::string> gone;
      for (const auto& c : again.value) {
        if (failures.count(c.deployment)) gone.push_back(c.id);
      }
      drain(gone, records, again.value);
    }
  }
  return failures;
}

}  // namespace lumod::runtime
