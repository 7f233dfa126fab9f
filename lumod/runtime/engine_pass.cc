// One pass of an Engine runtime: read the records, make the Engine match
// them, probe, paint.
#include <chrono>
#include <map>

#include "api/codec.h"
#include "docker/engine_query.h"
#include "docker/registry_auth.h"
#include "lumod/runtime/container_env.h"
#include "lumod/runtime/engine_runtime.h"
#include "lumod/runtime/health_probe.h"
#include "lumod/runtime/runtime_log.h"
#include "lumod/state/ids.h"
#include "lumod/state/metrics.h"
#include "lumod/state/registry.h"

namespace lumod::runtime {
namespace {

namespace api = klumo::api;

// A rollout that just ended, counted with the time since its deployment.
void countRolloutEnd(state::Tx& tx, const std::string& deployment, const std::string& outcome) {
  auto q = tx.sql("SELECT ctime_ms FROM deployments WHERE id = ?");
  q.bind(deployment);
  if (!q.step()) return;
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  state::metrics().countRollout(outcome, now - std::chrono::milliseconds(q.integer(0)));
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
  r.base.logMaxSize = settings_.logMaxSize;
  r.base.logMaxFiles = settings_.logMaxFiles;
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
  struct Args {
    std::string json;
    int64_t owner;
  };
  std::vector<Args> args;
  int64_t now = wallMs();
  store_.transact([&](state::Tx& tx) {
    // A rollout's deadline counts from when a pass first saw it, on this
    // clock, kept so that a restarted lumod keeps it.
    tx.sql(
          "INSERT OR IGNORE INTO rollout_clock (deployment_id, since_ms) "
          "SELECT deployment_id, ? FROM rollouts WHERE status = 'deploying'")
        .bind(now)
        .run();
    auto q = tx.sql(
        "SELECT d.id, d.evon, d.verstr, d.region, d.expect, COALESCE(o.status, 'deploying'), "
        "r.args, e.owner, COALESCE(k.since_ms, ?) FROM deployments d "
        "JOIN evons e ON e.name = d.evon "
        "JOIN releases r ON r.evon = d.evon AND r.verstr = d.verstr "
        "LEFT JOIN rollouts o ON o.deployment_id = d.id "
        "LEFT JOIN rollout_clock k ON k.deployment_id = d.id ORDER BY d.seq");
    q.bind(now);
    while (q.step()) {
      rec.rollouts.push_back({q.text(0), q.text(1), q.text(2), q.text(3),
                              static_cast<uint64_t>(q.integer(4)), q.text(5), q.integer(8)});
      args.push_back({q.text(6), q.integer(7)});
    }
    auto e = tx.sql("SELECT name FROM evons");
    while (e.step()) rec.evons.insert(e.text(0));
    return true;
  });
  // Decoded after the transaction: a release's environment may be large,
  // and requests wait for the store while a transaction is open.
  for (size_t i = 0; i < rec.rollouts.size(); ++i) {
    const RolloutState& s = rec.rollouts[i];
    rec.recipes[s.deployment] =
        recipeOf(args[i].json, args[i].owner, s.region, s.deployment, s.evon);
  }
  return rec;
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
      if (tx.changes() > 0) countRolloutEnd(tx, id, status);
    };
    for (const auto& m : marks) {
      if (!failures.count(m.deployment)) mark(m.deployment, m.status, "");
    }
    for (const auto& [id, reason] : failures) mark(id, "failed", reason);
    return true;
  });
}

void EngineRuntime::paint(const std::vector<Container>& listed, const Records& records) {
  {
    // A removed instance is forgotten once a listing no longer shows it.
    std::lock_guard<std::mutex> lock(mu_);
    std::set<std::string> shown;
    for (const auto& c : listed) {
      shown.insert(c.id);
      if (!c.service.empty()) shown.insert(c.service);
    }
    std::erase_if(removed_, [&](const std::string& id) { return !shown.count(id); });
  }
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
        it->second->path.empty() || retiring(c.id) || retiring(c.service)) {
      continue;
    }
    uint64_t port = c.hostPort > 0 ? static_cast<uint64_t>(c.hostPort) : it->second->port;
    probes.push_back({"http://" + c.ip + ":" + std::to_string(port) + probeTarget(it->second->path),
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
    if (!h.ok && h.answer != probes[k].answer) {
      const Container& c = listed[probed[k]];
      logLine("probe of " + c.instance + " (" + c.evon + " " + c.verstr + " in " + c.region +
              "): " + probes[k].url + " " + probes[k].answer);
    }
    h.answer = probes[k].answer;
    health[id] = h;
  }
  std::vector<Seen> seen;
  bool busy = false;
  for (const Container& c : listed) {
    if (!records.evons.count(c.evon)) continue;
    Seen s{c, c.state, false, false, 0};
    auto r = recipeOfRelease.find(c.evon + "\n" + c.region + "\n" + c.verstr);
    s.port = c.hostPort > 0               ? static_cast<uint64_t>(c.hostPort)
             : r != recipeOfRelease.end() ? r->second->port
                                          : 80;
    auto h = health.find(c.id);
    if (retiring(c.id) || retiring(c.service) || c.state == "removing") {
      s.status = "stopping";  // out of the router, and going
    } else if (c.state == "running") {
      // Three failed probes in a row make an instance unhealthy. One with a
      // health check that this pass could not probe (no address yet, as in
      // the moment a container restarts) is not healthy either.
      bool checked = r != recipeOfRelease.end() && !r->second->path.empty();
      bool wasProbed = h != health.end();
      bool answered = wasProbed && !unanswered.count(c.id);
      s.counted = !checked || (answered && h->second.ok);
      s.unhealthy = answered && !h->second.ok && h->second.failures >= 3;
      s.status = s.counted ? "running" : s.unhealthy ? "unhealthy" : "starting";
    } else if (c.state == "created") {
      s.status = "starting";
    }
    if (c.restarts > 0) s.status += " (restarts: " + std::to_string(c.restarts) + ")";
    busy = busy || !s.counted;
    seen.push_back(std::move(s));
  }
  health_ = std::move(health);
  healthy_.clear();
  for (const auto& s : seen) {
    if (s.counted) healthy_.insert(s.c.id);
  }
  noteProblems(seen, records);
  route(seen, records);
  // Recorded before anyone sees the picture, so a deployment that shows all
  // its instances running reads as succeeded too.
  auto done = successes(records, seen);
  record(done, {});
  logOutcome(done, {}, records);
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
    // The deployments in flight wait for the Engine until their deadline;
    // what ran before stays recorded as the target.
    std::string why = outcome.err.text();
    if (why != engineError_) logLine("Docker Engine: " + why);
    engineError_ = why;
    std::vector<RolloutPlan::Mark> ignored;
    for (const auto& [place, index] : targetsOf(records.rollouts, ignored)) {
      if (records.rollouts[index].status == "deploying")
        problems_[records.rollouts[index].deployment] = why;
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto& s : seen_) {
        s.status = "unknown (the Docker Engine cannot be reached)";
        s.counted = s.unhealthy = false;
      }
      busy_ = true;
    }
    auto late = overdue(records, wallMs());
    record({}, late);
    logOutcome({}, late, records);
    return;
  }
  if (!engineError_.empty()) logLine("Docker Engine: reachable again");
  engineError_.clear();
  record(outcome.value.marks, outcome.value.failures);
  logOutcome(outcome.value.marks, outcome.value.failures, records);
  outgoing_ = std::move(outcome.value.outgoing);
  paint(outcome.value.instances, records);
  auto late = overdue(records, wallMs());
  record({}, late);
  logOutcome({}, late, records);
}

}  // namespace lumod::runtime
