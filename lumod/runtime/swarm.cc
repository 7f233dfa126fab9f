#include "lumod/runtime/swarm.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "lumod/runtime/runtime_log.h"
#include "lumod/runtime/service_plan.h"
#include "lumod/state/ids.h"

namespace lumod::runtime {

klumo::Result<std::unique_ptr<SwarmRuntime>> SwarmRuntime::start(const state::Settings& settings,
                                                                 state::Store& store,
                                                                 const state::Catalog& catalog,
                                                                 const state::Registry* registry,
                                                                 Router* router) {
  return startOn<SwarmRuntime>(settings, store, catalog, registry, router);
}

void SwarmRuntime::collectLogs(const std::vector<SwarmService>& services,
                               const std::set<std::string>& evons) {
  std::vector<LogSource> sources;
  for (const auto& s : services) {
    if (evons.count(s.evon)) sources.push_back({s.id, true, s.evon, s.verstr, s.region, ""});
  }
  logs_->follow(sources);
}

// Tasks start, end and move as containers on their nodes and as changes of
// their services and nodes on the manager.
std::string SwarmRuntime::eventFilters() const {
  nlohmann::json f = {{"type", {"container", "service", "node"}}};
  return f.dump();
}

std::vector<Container> SwarmRuntime::instancesOf(
    const std::vector<SwarmService>& services, const std::vector<SwarmTask>& tasks,
    const std::map<std::string, std::string>& nodes) const {
  std::map<std::string, const SwarmService*> byId;
  for (const auto& s : services) byId[s.id] = &s;
  std::map<std::pair<std::string, int64_t>, int64_t> failedInSlot;
  for (const auto& t : tasks) {
    if (t.desired != "running" && (t.state == "failed" || t.state == "rejected")) {
      ++failedInSlot[{t.service, t.slot}];
    }
  }
  std::vector<Container> out;
  for (const auto& t : tasks) {
    auto s = byId.find(t.service);
    // A replacement waits as `ready` for the restart delay, then is to run:
    // both stand for an instance, the one it replaces no longer does.
    if (s == byId.end() || (t.desired != "running" && t.desired != "ready")) continue;
    Container c;
    c.id = t.id;
    c.evon = s->second->evon;
    c.verstr = s->second->verstr;
    c.region = s->second->region;
    c.instance = taskInstance(c.evon, t.id);
    c.deployment = s->second->deployment;
    c.service = t.service;
    c.error = t.err;
    c.state = t.state;
    c.createdSec = t.createdSec;
    c.started = t.since;
    auto addr = nodes.find(t.node);
    if (addr != nodes.end() && t.hostPort > 0) {
      c.ip = addr->second;
      c.hostPort = t.hostPort;
    }
    auto f = failedInSlot.find({t.service, t.slot});
    c.restarts = f == failedInSlot.end() ? 0 : f->second;
    out.push_back(std::move(c));
  }
  return out;
}

klumo::Result<SwarmRuntime::Picture> SwarmRuntime::look() {
  auto services = listServices(*api_, owner_);
  if (services.err) return services.err;
  auto tasks = listTasks(*api_);
  if (tasks.err) return tasks.err;
  auto nodes = nodeAddresses(*api_);
  if (nodes.err) return nodes.err;
  return Picture{std::move(services.value), std::move(tasks.value), std::move(nodes.value)};
}

klumo::Result<std::vector<Container>> SwarmRuntime::listInstances() {
  auto seen = look();
  if (seen.err) return seen.err;
  return instancesOf(seen.value.services, seen.value.tasks, seen.value.nodes);
}

klumo::Result<EngineRuntime::Outcome> SwarmRuntime::reconcile(const Records& records) {
  auto seen = look();
  if (seen.err) return seen.err;
  const auto& services = seen.value.services;
  collectLogs(services, records.evons);

  // The tasks that run and pass their health check, by service; what is
  // being drained is no longer the plan's.
  std::map<std::string, uint64_t> running;
  std::map<std::string, std::string> rejected;
  for (const auto& t : seen.value.tasks) {
    if (t.desired == "running" && t.state == "running" && healthy().count(t.id))
      ++running[t.service];
    if (t.state == "rejected" && !t.err.empty()) rejected[t.service] = t.err;
  }
  std::vector<SwarmService> staying;
  for (const auto& s : services) {
    if (!retiring(s.id)) staying.push_back(s);
  }
  ServicePlan plan = planServices(records.rollouts, staying, running, rejected);

  Outcome out;
  out.marks = plan.marks;
  out.outgoing = plan.outgoing;
  for (const auto& [id, why] : plan.failures)
    out.failures[id] = "The instances cannot start: " + why;
  auto failed = [&](const std::string& deployment, const klumo::Error& err) {
    if (engineAnswered(err)) {
      out.failures.emplace(deployment, "The instances cannot start: " + err.text());
    } else {
      notice(deployment, err.text());
      logLine("deployment " + deployment + ": " + err.text() + "; trying again");
    }
  };
  if (!plan.remove.empty()) {
    std::string what = "services (";
    for (const auto& s : services) {
      if (std::find(plan.remove.begin(), plan.remove.end(), s.id) != plan.remove.end())
        what += (what.back() == '(' ? "" : ", ") + s.evon + " " + s.verstr + " in " + s.region;
    }
    retire(plan.remove, what + ")", removeService, records);
  }
  for (const auto& [id, replicas] : plan.scale) {
    for (const auto& s : services) {
      if (s.id != id) continue;
      logLine("scaling the service of " + s.evon + " " + s.verstr + " in " + s.region + " to " +
              std::to_string(replicas));
      if (auto err = scaleService(*api_, id, replicas)) failed(s.deployment, err);
    }
  }
  for (size_t index : plan.create) {
    const RolloutState& t = records.rollouts[index];
    const Recipe& recipe = records.recipes.at(t.deployment);
    if (!recipe.failure.empty()) {
      out.failures.emplace(t.deployment, "The instances cannot start: " + recipe.failure);
      continue;
    }
    ContainerSpec spec = recipe.base;
    spec.instance = t.evon + "-" + state::randomHex(8);  // the service's name
    logLine("deployment " + t.deployment + " of " + t.evon + " in " + t.region + ": a service of " +
            std::to_string(t.expect) + " tasks of " + t.verstr);
    auto made = createService(*api_, spec, recipe.port, t.expect, times_.graceMs, pullAuth());
    if (made.err) failed(t.deployment, made.err);
  }
  if (!plan.remove.empty() || !plan.scale.empty() || !plan.create.empty()) {
    auto again = look();
    if (!again.err) seen = std::move(again);
  }
  out.instances = instancesOf(seen.value.services, seen.value.tasks, seen.value.nodes);
  return out;
}

}  // namespace lumod::runtime
