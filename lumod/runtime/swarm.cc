#include "lumod/runtime/swarm.h"

#include <algorithm>

#include "lumod/runtime/log_frames.h"
#include "lumod/runtime/service_plan.h"
#include "lumod/state/ids.h"

namespace lumod::runtime {
namespace {

std::string instanceOf(const std::string& evon, const std::string& task) {
  return evon + "-" + task.substr(0, 10);
}

}  // namespace

klumo::Result<std::unique_ptr<SwarmRuntime>> SwarmRuntime::start(const state::Settings& settings,
                                                                 state::Store& store,
                                                                 const state::Catalog& catalog,
                                                                 const state::Registry* registry) {
  return startOn<SwarmRuntime>(settings, store, catalog, registry);
}

void SwarmRuntime::collectLogs(const std::vector<SwarmService>& services,
                               const std::set<std::string>& evons) {
  std::vector<LogLine> lines;
  std::map<std::string, int64_t> moved;
  for (const auto& s : services) {
    if (!evons.count(s.evon)) continue;
    int64_t after = cursor(s.id);
    auto body = serviceLogs(*api_, s.id, after / 1000000000);
    if (body.err) continue;
    for (auto& l : splitFrames(body.value, after)) {
      std::string task, text;
      if (!splitDetails(l.text, task, text)) continue;
      lines.push_back({s.evon, s.verstr, s.region, instanceOf(s.evon, task), l.atNs / 1000000,
                       l.type, std::move(text)});
      moved[s.id] = std::max(moved[s.id], l.atNs);
    }
  }
  keepLines(lines, moved);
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
    if (s == byId.end() || t.desired != "running") continue;
    Container c;
    c.id = t.id;
    c.evon = s->second->evon;
    c.verstr = s->second->verstr;
    c.region = s->second->region;
    c.instance = instanceOf(c.evon, t.id);
    c.deployment = s->second->deployment;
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

// The router leaves out the tasks of the services to go first; a service
// with a task kept back as the last one serving stays for now.
void SwarmRuntime::drainServices(std::vector<std::string>& remove,
                                 const std::vector<SwarmTask>& tasks, const Records& records) {
  std::set<std::string> going(remove.begin(), remove.end());
  std::map<std::string, std::string> serviceOf;  // task id -> service id
  std::vector<std::string> ids;
  for (const auto& t : tasks) {
    if (!going.count(t.service)) continue;
    serviceOf[t.id] = t.service;
    ids.push_back(t.id);
  }
  std::vector<std::string> drained = ids;
  drain(drained, records);  // takes out the tasks kept back
  std::set<std::string> stillGoing(drained.begin(), drained.end());
  for (const auto& id : ids) {
    if (!stillGoing.count(id)) going.erase(serviceOf[id]);
  }
  remove.erase(std::remove_if(remove.begin(), remove.end(),
                              [&](const std::string& id) { return !going.count(id); }),
               remove.end());
}

klumo::Result<EngineRuntime::Outcome> SwarmRuntime::reconcile(const Records& records) {
  auto seen = look();
  if (seen.err) return seen.err;
  const auto& services = seen.value.services;
  collectLogs(services, records.evons);

  auto tally = [](const std::vector<SwarmTask>& list, std::map<std::string, uint64_t>& running,
                  std::map<std::string, std::string>& rejected) {
    for (const auto& t : list) {
      if (t.desired == "running" && t.state == "running") ++running[t.service];
      if (t.state == "rejected" && !t.err.empty()) rejected[t.service] = t.err;
    }
  };
  std::map<std::string, uint64_t> running;
  std::map<std::string, std::string> rejected;
  tally(seen.value.tasks, running, rejected);
  ServicePlan plan = planServices(records.rollouts, services, running, rejected);

  Outcome out;
  out.marks = plan.marks;
  out.failures = plan.failures;
  drainServices(plan.remove, seen.value.tasks, records);
  for (const auto& id : plan.remove) removeService(*api_, id);
  for (const auto& [id, replicas] : plan.scale) {
    if (auto err = scaleService(*api_, id, replicas)) {
      for (const auto& s : services) {
        if (s.id == id) out.failures.emplace(s.deployment, err.text());
      }
    }
  }
  for (size_t index : plan.create) {
    const RolloutState& t = records.rollouts[index];
    const Recipe& recipe = records.recipes.at(t.deployment);
    if (!recipe.failure.empty()) {
      out.failures.emplace(t.deployment, recipe.failure);
      continue;
    }
    ContainerSpec spec = recipe.base;
    spec.instance = t.evon + "-" + state::randomHex(8);  // the service's name
    auto made = createService(*api_, spec, recipe.port, t.expect, pullAuth());
    if (made.err) out.failures.emplace(t.deployment, made.err.text());
  }
  if (!plan.remove.empty() || !plan.scale.empty() || !plan.create.empty()) {
    auto again = look();
    if (!again.err) seen = std::move(again);
  }
  std::set<std::string> live;
  for (const auto& s : seen.value.services) live.insert(s.id);
  forgetCursors(live);
  out.instances = instancesOf(seen.value.services, seen.value.tasks, seen.value.nodes);
  return out;
}

}  // namespace lumod::runtime
