// One pass of the docker runtime: read the records, look at the Engine,
// keep the containers' output, make the Engine match, probe, paint.
#include <map>

#include "api/codec.h"
#include "docker/engine_query.h"
#include "docker/registry_auth.h"
#include "lumod/model/ids.h"
#include "lumod/registry.h"
#include "lumod/runtime/docker.h"
#include "lumod/runtime/health_probe.h"
#include "lumod/runtime/log_frames.h"
#include "lumod/runtime/log_table.h"

namespace lumod {
namespace {

namespace api = klumo::api;

// The release's variables for one region: the global ones, then the
// region's, a later key replacing an earlier one in its place.
klumo::Result<std::vector<std::string>> envFor(const api::EnvMap& env, const std::string& region) {
  std::vector<std::pair<std::string, std::string>> vars;
  std::vector<std::string> scopes{"global"};
  if (region != "global") scopes.push_back(region);
  for (const auto& scope : scopes) {
    auto it = env.find(scope);
    if (it == env.end()) continue;
    for (const auto& v : it->second) {
      // The Engine splits KEY=VALUE at the first '=': such a key would turn
      // into another variable.
      if (v.Key.find('=') != std::string::npos || v.Key.find('\0') != std::string::npos) {
        return klumo::newError("the variable name \"" + v.Key + "\" holds '=' or a NUL byte");
      }
      bool replaced = false;
      for (auto& [k, value] : vars) {
        if (k == v.Key) {
          value = v.Value;
          replaced = true;
        }
      }
      if (!replaced) vars.emplace_back(v.Key, v.Value);
    }
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

}  // namespace

DockerRuntime::Recipe DockerRuntime::recipeOf(const std::string& argsJson, int64_t ownerUid,
                                              const std::string& region,
                                              const std::string& deployment,
                                              const std::string& evon) {
  Recipe r;
  api::ReleaseArgs a;
  api::decodeJson(argsJson, a);  // written by the release operation, so it decodes
  r.base.owner = owner_;
  r.base.evon = evon;
  r.base.verstr = a.Verstr;
  r.base.region = region;
  r.base.deployment = deployment;
  r.base.image = registry_ ? registry_->address() + "/" + Registry::namespaceOf(ownerUid) + "/" + a.Image
                           : a.Image;
  auto env = envFor(a.Env, region);
  if (env.err) r.failure = env.err.text();
  r.base.env = std::move(env.value);
  for (const auto& f : catalog_.flavors) {
    if (f.Name != a.Flavor) continue;
    r.base.nanoCpus = static_cast<int64_t>(f.Cpu) * 1000000000;
    r.base.memoryBytes = static_cast<int64_t>(f.Mem) * 1024 * 1024;
  }
  r.path = a.HealthCk.Path;
  if (!r.path.empty() && r.path[0] != '/') r.path.insert(0, "/");
  // A release that names no port is probed on HTTP's own.
  r.port = a.Port > 0 ? a.Port : 80;
  r.timeoutMs = a.HealthCk.Timeout > 0 ? static_cast<long>(std::min<uint64_t>(a.HealthCk.Timeout, 60)) * 1000
                                       : 1000;
  return r;
}

DockerRuntime::Records DockerRuntime::readRecords() {
  Records rec;
  store_.transact([&](Tx& tx) {
    auto q = tx.sql(
        "SELECT d.id, d.evon, d.verstr, d.region, d.expect, COALESCE(o.status, 'deploying'), "
        "r.args, e.owner FROM deployments d JOIN evons e ON e.name = d.evon "
        "JOIN releases r ON r.evon = d.evon AND r.verstr = d.verstr "
        "LEFT JOIN rollouts o ON o.deployment_id = d.id ORDER BY d.seq");
    while (q.step()) {
      RolloutState s{q.text(0), q.text(1), q.text(2), q.text(3),
                     static_cast<uint64_t>(q.integer(4)), q.text(5)};
      rec.recipes[s.deployment] = recipeOf(q.text(6), q.integer(7), s.region, s.deployment, s.evon);
      rec.rollouts.push_back(std::move(s));
    }
    auto e = tx.sql("SELECT name FROM evons");
    while (e.step()) rec.evons.insert(e.text(0));
    return true;
  });
  return rec;
}

void DockerRuntime::collectLogs(const std::vector<Container>& listed,
                                const std::set<std::string>& evons) {
  std::vector<LogLine> lines;
  std::map<std::string, int64_t> moved;
  for (const auto& c : listed) {
    if (!evons.count(c.evon) || c.state == "created") continue;
    int64_t after = cursors_.count(c.id) ? cursors_[c.id] : 0;
    auto body = containerLogs(*api_, c.id, after / 1000000000);
    if (body.err) continue;
    for (auto& l : splitFrames(body.value, after)) {
      lines.push_back({c.evon, c.verstr, c.region, c.instance, l.atNs / 1000000, l.type,
                       std::move(l.text)});
      moved[c.id] = std::max(moved[c.id], l.atNs);
    }
  }
  if (moved.empty()) return;
  auto err = store_.transact([&](Tx& tx) {
    for (const auto& l : lines) appendLog(tx, l);
    for (const auto& [id, ns] : moved) {
      tx.sql("INSERT OR REPLACE INTO log_cursors (container, last_ns) VALUES (?, ?)").bind(id).bind(ns).run();
    }
    return true;
  });
  if (!err) {
    for (const auto& [id, ns] : moved) cursors_[id] = ns;
  }
}

std::map<std::string, std::string> DockerRuntime::act(const RolloutPlan& plan, Records& records,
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
    const Recipe& recipe = records.recipes[t.deployment];
    if (!recipe.failure.empty()) {
      failures.emplace(t.deployment, recipe.failure);
      continue;
    }
    if (registry_ && !pulled_.count(recipe.base.image)) {
      auto auth = klumo::docker::genDockerAuthForPull(registry_->token(), registry_->address());
      if (auto err = pullImage(*api_, recipe.base.image, auth)) {
        failures.emplace(t.deployment, err.text());
        continue;
      }
      pulled_.insert(recipe.base.image);
    }
    for (uint64_t i = 0; i < create.count; ++i) {
      ContainerSpec spec = recipe.base;
      spec.instance = t.evon + "-" + randomHex(10);
      auto id = createContainer(*api_, spec);
      klumo::Error err = id.err ? id.err : startContainer(*api_, id.value);
      if (err) {
        if (!id.err) removeContainer(*api_, id.value);
        failures.emplace(t.deployment, err.text());
        break;
      }
    }
  }
  // A deployment that failed leaves nothing of its own behind.
  if (!failures.empty()) {
    auto again = listContainers(*api_, owner_);
    if (!again.err) {
      for (const auto& c : again.value) {
        if (failures.count(c.deployment)) removeContainer(*api_, c.id);
      }
    }
  }
  return failures;
}

void DockerRuntime::record(const RolloutPlan& plan, const std::map<std::string, std::string>& failures) {
  if (plan.marks.empty() && failures.empty()) return;
  store_.transact([&](Tx& tx) {
    auto mark = [&](const std::string& id, const std::string& status, const std::string& reason) {
      tx.sql("INSERT INTO rollouts (deployment_id, status, reason) VALUES (?1, ?2, ?3) "
             "ON CONFLICT (deployment_id) DO UPDATE SET status = ?2, reason = ?3 "
             "WHERE status = 'deploying'")
          .bind(id).bind(status).bind(reason).run();
    };
    for (const auto& m : plan.marks) {
      if (!failures.count(m.deployment)) mark(m.deployment, m.status, "");
    }
    for (const auto& [id, reason] : failures) mark(id, "failed", reason);
    return true;
  });
}

void DockerRuntime::paint(const std::vector<Container>& listed, const Records& records) {
  std::map<std::string, const Recipe*> recipeOfRelease;  // evon/region/verstr -> a recipe
  for (const auto& r : records.rollouts) {
    recipeOfRelease[r.evon + "\n" + r.region + "\n" + r.verstr] = &records.recipes.at(r.deployment);
  }
  std::vector<Probe> probes;
  std::vector<size_t> probed;
  for (size_t i = 0; i < listed.size(); ++i) {
    const Container& c = listed[i];
    auto it = recipeOfRelease.find(c.evon + "\n" + c.region + "\n" + c.verstr);
    if (c.state != "running" || c.ip.empty() || it == recipeOfRelease.end() ||
        it->second->path.empty()) {
      continue;
    }
    probes.push_back({"http://" + c.ip + ":" + std::to_string(it->second->port) +
                          klumo::docker::escapePath(it->second->path),
                      it->second->timeoutMs});
    probed.push_back(i);
  }
  runProbes(probes);
  std::map<std::string, Health> health;
  for (size_t k = 0; k < probes.size(); ++k) {
    const std::string& id = listed[probed[k]].id;
    Health h = health_.count(id) ? health_[id] : Health{};
    h.ok = probes[k].healthy;
    h.failures = h.ok ? 0 : h.failures + 1;
    health[id] = h;
  }
  std::vector<Seen> seen;
  bool busy = false;
  for (size_t i = 0; i < listed.size(); ++i) {
    const Container& c = listed[i];
    if (!records.evons.count(c.evon)) continue;
    Seen s{c, c.state, false, false};
    auto h = health.find(c.id);
    if (c.state == "running") {
      // Three failed probes in a row make an instance unhealthy.
      bool checked = h != health.end();
      s.counted = !checked || h->second.ok;
      s.unhealthy = checked && !h->second.ok && h->second.failures >= 3;
      s.status = s.counted ? "running" : s.unhealthy ? "unhealthy" : "starting";
    } else if (c.state == "created") {
      s.status = "starting";
    } else if (c.state == "removing") {
      s.status = "stopping";
    }
    if (c.restarts > 0) s.status += " (restarts: " + std::to_string(c.restarts) + ")";
    busy = busy || !s.counted;
    seen.push_back(std::move(s));
  }
  health_ = std::move(health);
  std::lock_guard<std::mutex> lock(mu_);
  seen_ = std::move(seen);
  busy_ = busy;
}

void DockerRuntime::pass() {
  std::lock_guard<std::mutex> one(passMu_);
  Records records = readRecords();
  auto listed = listContainers(*api_, owner_);
  if (listed.err) {
    // The Engine cannot take the deployments in flight: they fail with its
    // reason, and what ran before stays recorded as the target.
    RolloutPlan none;
    std::map<std::string, std::string> failures;
    for (const auto& r : records.rollouts) {
      if (r.status == "deploying") failures[r.deployment] = listed.err.text();
    }
    record(none, failures);
    return;
  }
  collectLogs(listed.value, records.evons);
  RolloutPlan plan = planRollouts(records.rollouts, listed.value);
  auto failures = act(plan, records, listed.value);
  record(plan, failures);
  bool changed = !plan.remove.empty() || !plan.start.empty() || !plan.create.empty();
  if (changed) {
    auto now = listContainers(*api_, owner_);
    if (!now.err) {
      listed = std::move(now);
      // A deployment whose containers all run now has succeeded now, before
      // anyone sees them running.
      RolloutPlan after = planRollouts(records.rollouts, listed.value);
      std::erase_if(after.marks, [](const RolloutPlan::Mark& m) { return m.status != "succeeded"; });
      record(after, {});
    }
  }
  // Cursors of containers that are gone are not needed again.
  std::set<std::string> live;
  for (const auto& c : listed.value) live.insert(c.id);
  std::vector<std::string> gone;
  for (const auto& [id, ns] : cursors_) {
    if (!live.count(id)) gone.push_back(id);
  }
  if (!gone.empty()) {
    store_.transact([&](Tx& tx) {
      for (const auto& id : gone) tx.sql("DELETE FROM log_cursors WHERE container = ?").bind(id).run();
      return true;
    });
    for (const auto& id : gone) cursors_.erase(id);
  }
  paint(listed.value, records);
}

}  // namespace lumod
