#include "lumod/runtime/sim.h"

#include "lumod/runtime/log_table.h"
#include "lumod/state/ids.h"

namespace lumod::runtime {

namespace api = klumo::api;

uint64_t SimRuntime::countInstances(const RuntimeCall& c, const std::string& evon,
                                    const std::string& verstr, const std::string& region,
                                    bool runningOnly) const {
  auto q = c.tx.sql(
      "SELECT COUNT(*) FROM instances WHERE evon = ? AND verstr = ? AND region = ? "
      "AND ctime_ms <= ?");
  q.bind(evon).bind(verstr).bind(region).bind(runningOnly ? c.nowMs - settleMs_ : INT64_MAX);
  q.step();
  return static_cast<uint64_t>(q.integer(0));
}

void SimRuntime::addInstances(const RuntimeCall& c, const DeployOrder& o, uint64_t n) const {
  const api::Release& r = o.release;
  for (uint64_t i = 0; i < n; ++i) {
    std::string id = o.evon + "-" + state::randomHex(10);
    c.tx.sql("INSERT INTO instances (id, evon, verstr, region, ctime_ms) VALUES (?, ?, ?, ?, ?)")
        .bind(id)
        .bind(o.evon)
        .bind(r.Verstr)
        .bind(o.region)
        .bind(c.nowMs)
        .run();
    int64_t t = c.nowMs;
    auto line = [&](int64_t at, const char* type, const std::string& m) {
      appendLog(c.tx, {o.evon, r.Verstr, o.region, id, at, type, m});
    };
    line(t, "stdout",
         "INFO starting instance " + id + " of " + o.evon + " " + r.Verstr + " in " + o.region);
    line(t + 1, "stdout", "INFO image " + r.Image + " on flavor " + r.Flavor);
    if (r.HealthCk.Path.empty()) {
      line(t + 2, "stderr", "WARN no health check configured; the instance counts as healthy");
    } else {
      line(t + 2, "stdout",
           "INFO health check " + r.HealthCk.Path + " every " + std::to_string(r.HealthCk.Timeout) +
               "s");
    }
    line(t + settleMs_, "stdout", "INFO instance " + id + " is running");
  }
}

void SimRuntime::removeInstances(const RuntimeCall& c, const DeployOrder& o, uint64_t n) const {
  auto q = c.tx.sql(
      "SELECT id FROM instances WHERE evon = ? AND verstr = ? AND region = ? "
      "ORDER BY seq DESC LIMIT ?");
  q.bind(o.evon).bind(o.release.Verstr).bind(o.region).bind(n);
  std::vector<std::string> ids;
  while (q.step()) ids.push_back(q.text(0));
  for (const auto& id : ids) {
    c.tx.sql("DELETE FROM instances WHERE id = ?").bind(id).run();
    appendLog(c.tx, {o.evon, o.release.Verstr, o.region, id, c.nowMs, "stdout",
                     "INFO instance " + id + " stopped"});
  }
}

uint64_t SimRuntime::deploy(const RuntimeCall& c, const DeployOrder& o) {
  uint64_t origin = countInstances(c, o.evon, o.release.Verstr, o.region, false);
  if (o.expect > origin) {
    addInstances(c, o, o.expect - origin);
  } else if (o.expect < origin) {
    removeInstances(c, o, origin - o.expect);
  }
  return origin;
}

void SimRuntime::describe(const RuntimeCall& c, const std::string& evon, DeploymentRow& row) {
  api::Deployment& d = row.d;
  auto next = c.tx.sql(
      "SELECT id, ctime_ms FROM deployments WHERE evon = ? AND verstr = ? AND region = ? "
      "AND seq > ? ORDER BY seq LIMIT 1");
  next.bind(evon).bind(d.Verstr).bind(d.Region).bind(row.seq);
  bool finished = d.Origin == d.Expect || settled(c, row.ctimeMs);
  if (next.step() && (d.Origin != d.Expect && next.integer(1) < row.ctimeMs + settleMs_)) {
    d.Status = "superseded";
    d.Message = "Superseded by deployment " + next.text(0) + " before it finished.";
  } else if (!finished) {
    d.Status = "deploying";
    d.Message = "Scaling from " + std::to_string(d.Origin) + " to " + std::to_string(d.Expect) +
                " instances.";
  } else {
    d.Status = "succeeded";
    d.Message =
        d.Origin == d.Expect
            ? "Already at " + std::to_string(d.Expect) + " instances; nothing to change."
            : std::to_string(d.Expect) + " of " + std::to_string(d.Expect) + " instances running.";
  }
}

std::vector<InstanceRow> SimRuntime::instances(const RuntimeCall& c, const std::string& evon,
                                               const std::string& region,
                                               const std::string& verstr) {
  auto q = c.tx.sql(
      "SELECT i.region, i.verstr, i.id, i.ctime_ms FROM instances i "
      "JOIN releases r ON r.evon = i.evon AND r.verstr = i.verstr "
      "WHERE i.evon = ?1 AND (?2 = '' OR i.region = ?2) AND (?3 = '' OR i.verstr = ?3) "
      "ORDER BY i.region, r.seq, i.seq");
  q.bind(evon).bind(region).bind(verstr);
  std::vector<InstanceRow> rows;
  while (q.step()) {
    int64_t ctime = q.integer(3);
    rows.push_back(
        {q.text(0), q.text(1), q.text(2), ctime, settled(c, ctime) ? "running" : "starting"});
  }
  return rows;
}

InstanceCounts SimRuntime::counts(const RuntimeCall& c, const std::string& evon,
                                  const std::string& verstr, const std::string& region) {
  return {countInstances(c, evon, verstr, region, true), 0};
}

void SimRuntime::dropEvon(const RuntimeCall& c, const std::string& evon) {
  c.tx.sql("DELETE FROM instances WHERE evon = ?").bind(evon).run();
}

}  // namespace lumod::runtime
