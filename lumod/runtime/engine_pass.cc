// One pass of an Engine runtime: read the records, make the Engine match
// them, probe, paint; and the bookkeeping of log cursors.
#include <map>

#include "api/codec.h"
#include "docker/engine_query.h"
#include "docker/registry_auth.h"
#include "lumod/runtime/engine_runtime.h"
#include "lumod/runtime/health_probe.h"
#include "lumod/runtime/log_frames.h"
#include "lumod/runtime/log_table.h"
#include "lumod/state/ids.h"
#include "lumod/state/registry.h"

namespace lumod::runtime {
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
  out.reserve(vars.size());
  for (const auto& [k, v] : vars) {
    std::string line = k;
    line += '=';
    line += v;
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace

EngineRuntime::Recipe EngineRuntime::recipeOf(const std::string& argsJson, int64_t ownerUid,
                                              const std::string& region,
                                              const std::string& deployment,
                                              const std::string& evon) const {
  Recipe r;
  api::ReleaseArgs a;
  api::decodeJson(argsJson, a);  // written by the release operation, so it decodes
  r.base.owner = owner_;
  r.base.evon = evon;
  r.base.verstr = a.Verstr;
  r.base.region = region;
  r.base.deployment = deployment;
  r.base.image = registry_ ? registry_->address() + "/" + state::Registry::namespaceOf(ownerUid) +
                                 "/" + a.Image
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
  r.timeoutMs = a.HealthCk.Timeout > 0
                    ? static_cast<long>(std::min<uint64_t>(a.HealthCk.Timeout, 60)) * 1000
                    : 1000;
  return r;
}

EngineRuntime::Records EngineRuntime::readRecords() {
  Records rec;
  store_.transact([&](state::Tx& tx) {
    auto q = tx.sql(
        "SELECT d.id, d.evon, d.verstr, d.region, d.expect, COALESCE(o.status, 'deploying'), "
        "r.args, e.owner FROM deployments d JOIN evons e ON e.name = d.evon "
        "JOIN releases r ON r.evon = d.evon AND r.verstr = d.verstr "
        "LEFT JOIN rollouts o ON o.deployment_id = d.id ORDER BY d.seq");
    while (q.step()) {
      RolloutState s{
          q.text(0), q.text(1), q.text(2), q.text(3), static_cast<uint64_t>(q.integer(4)),
          q.text(5)};
      rec.recipes[s.deployment] = recipeOf(q.text(6), q.integer(7), s.region, s.deployment, s.evon);
      rec.rollouts.push_back(std::move(s));
    }
    auto e = tx.sql("SELECT name FROM evons");
    while (e.step()) rec.evons.insert(e.text(0));
    return true;
  });
  return rec;
}

int64_t EngineRuntime::cursor(const std::string& source) const {
  auto it = cursors_.find(source);
  return it == cursors_.end() ? 0 : it->second;
}

void EngineRuntime::keepLines(const std::vector<LogLine>& lines,
                              const std::map<std::string, int64_t>& moved) {
  if (moved.empty()) return;
  auto err = store_.transact([&](state::Tx& tx) {
    for (const auto& l : lines) appendLog(tx, l);
    for (const auto& [id, ns] : moved) {
      tx.sql("INSERT OR REPLACE INTO log_cursors (container, last_ns) VALUES (?, ?)")
          .bind(id)
          .bind(ns)
          .run();
    }
    return true;
  });
  if (!err) {
    for (const auto& [id, ns] : moved) cursors_[id] = ns;
  }
}

void EngineRuntime::forgetCursors(const std::set<std::string>& live) {
  std::vector<std::string> gone;
  for (const auto& [id, ns] : cursors_) {
    if (!live.count(id)) gone.push_back(id);
  }
  if (gone.empty()) return;
  store_.transact([&](state::Tx& tx) {
    for (const auto& id : gone)
      tx.sql("DELETE FROM log_cursors WHERE container = ?").bind(id).run();
    return true;
  });
  for (const auto& id : gone) cursors_.erase(id);
}

std::string EngineRuntime::pullAuth() const {
  return registry_ ? klumo::docker::genDockerAuthForPull(registry_->token(), registry_->address())
                   : std::string();
}

void EngineRuntime::record(const std::vector<RolloutPlan::Mark>& marks,
                           const std::map<std::string, std::string>& failures) {
  if (marks.empty() && failures.empty()) return;
  store_.transact([&](state::Tx& tx) {
    auto mark = [&](const std::string& id, const std::string& status, const std::string& reason) {
      tx.sql(
            "INSERT INTO rollouts (deployment_id, status, reason) VALUES (?1, ?2, ?3) "
            "ON CONFLICT (deployment_id) DO UPDATE SET status = ?2, reason = ?3 "
            "WHERE status = 'deploying'")
          .bind(id)
          .bind(status)
          .bind(reason)
          .run();
    };
    for (const auto& m : marks) {
      if (!failures.count(m.deployment)) mark(m.deployment, m.status, "");
    }
    for (const auto& [id, reason] : failures) mark(id, "failed", reason);
    return true;
  });
}

void EngineRuntime::paint(const std::vector<Container>& listed, const Records& records) {
  RecipeOfRelease recipeOfRelease = recipesByRelease(records);
  std::vector<Probe> probes;
  std::vector<size_t> probed;
  for (size_t i = 0; i < listed.size(); ++i) {
    const Container& c = listed[i];
    auto it = recipeOfRelease.find(c.evon + "\n" + c.region + "\n" + c.verstr);
    if (c.state != "running" || c.ip.empty() || it == recipeOfRelease.end() ||
        it->second->path.empty()) {
      continue;
    }
    probes.push_back({"http://" + c.ip + ":" + std::to_string(it->second->portOf(c)) +
                          klumo::docker::escapePath(it->second->path),
                      it->second->timeoutMs});
    probed.push_back(i);
  }
  runProbes(probes);
  // Between the listing and the probe a container may have stopped or
  // restarted and another taken its address: an answer counts only for a
  // container seen again in the same run, else it is no answer this pass.
  std::set<std::string> same;
  if (!probes.empty()) same = stillSame(listed);
  std::map<std::string, Health> health;
  std::set<std::string> unanswered;
  for (size_t k = 0; k < probes.size(); ++k) {
    const std::string& id = listed[probed[k]].id;
    Health h = health_.count(id) ? health_[id] : Health{};
    if (!same.count(id)) {
      h.ok = false;  // the failures so far stand, neither reset nor advanced
      health[id] = h;
      unanswered.insert(id);
      continue;
    }
    h.ok = probes[k].healthy;
    h.failures = h.ok ? 0 : h.failures + 1;
    health[id] = h;
  }
  std::vector<Seen> seen;
  bool busy = false;
  for (const Container& c : listed) {
    if (!records.evons.count(c.evon)) continue;
    Seen s{c, c.state, false, false};
    auto h = health.find(c.id);
    if (c.state == "running") {
      // Three failed probes in a row make an instance unhealthy.
      bool checked = h != health.end();
      bool answered = !unanswered.count(c.id);
      s.counted = !checked || (answered && h->second.ok);
      s.unhealthy = checked && answered && !h->second.ok && h->second.failures >= 3;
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
  route(seen, records, recipeOfRelease);
  // Recorded before anyone sees the picture, so a deployment that shows all
  // its instances running reads as succeeded too.
  record(successes(records, seen), {});
  std::lock_guard<std::mutex> lock(mu_);
  seen_ = std::move(seen);
  busy_ = busy;
}

std::set<std::string> EngineRuntime::stillSame(const std::vector<Container>& listed) {
  std::set<std::string> out;
  auto now = listInstances();
  if (now.err) return out;
  std::map<std::string, const Container*> byId;
  for (const auto& c : now.value) byId[c.id] = &c;
  for (const auto& c : listed) {
    auto it = byId.find(c.id);
    if (it != byId.end() && sameRun(c, *it->second)) out.insert(c.id);
  }
  return out;
}

void EngineRuntime::pass() {
  std::lock_guard<std::mutex> one(passMu_);
  Records records = readRecords();
  auto outcome = reconcile(records);
  if (outcome.err) {
    // The Engine cannot take the deployments in flight: they fail with its
    // reason, and what ran before stays recorded as the target.
    std::map<std::string, std::string> failures;
    for (const auto& r : records.rollouts) {
      if (r.status == "deploying") failures[r.deployment] = outcome.err.text();
    }
    record({}, failures);
    return;
  }
  record(outcome.value.marks, outcome.value.failures);
  paint(outcome.value.instances, records);
}

std::vector<RolloutPlan::Mark> EngineRuntime::successes(const Records& records,
                                                        const std::vector<Seen>& seen) {
  std::vector<RolloutPlan::Mark> ignored, out;
  auto targets = targetsOf(records.rollouts, ignored);
  for (const auto& [place, index] : targets) {
    const RolloutState& t = records.rollouts[index];
    if (t.status != "deploying") continue;
    uint64_t healthy = 0, all = 0;
    for (const auto& s : seen) {
      if (s.c.evon != t.evon || s.c.region != t.region) continue;
      ++all;
      healthy += s.counted && s.c.verstr == t.verstr;
    }
    if (healthy == t.expect && all == t.expect) out.push_back({t.deployment, "succeeded"});
  }
  return out;
}

}  // namespace lumod::runtime
