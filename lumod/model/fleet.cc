#include "lumod/model/fleet.h"

#include "lumod/model/access.h"
#include "lumod/model/logs.h"
#include "lumod/model/releases.h"

namespace lumod {
namespace {

namespace api = klumo::api;

struct DeploymentRow {
  int64_t seq;
  api::Deployment d;
  int64_t ctimeMs;
};

bool settled(const Call& c, int64_t sinceMs) { return c.nowMs >= sinceMs + c.world.settleMs(); }

const char* instanceStatus(const Call& c, int64_t ctimeMs) {
  return settled(c, ctimeMs) ? "running" : "starting";
}

uint64_t countInstances(const Call& c, const std::string& evon, const std::string& verstr,
                        const std::string& region, bool runningOnly) {
  auto q = c.tx.sql(
      "SELECT COUNT(*) FROM instances WHERE evon = ? AND verstr = ? AND region = ? "
      "AND ctime_ms <= ?");
  q.bind(evon).bind(verstr).bind(region).bind(runningOnly ? c.nowMs - c.world.settleMs() : INT64_MAX);
  q.step();
  return static_cast<uint64_t>(q.integer(0));
}

void addInstances(const Call& c, const std::string& evon, const api::Release& r,
                  const std::string& region, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    std::string id = evon + "-" + randomHex(10);
    c.tx.sql("INSERT INTO instances (id, evon, verstr, region, ctime_ms) VALUES (?, ?, ?, ?, ?)")
        .bind(id).bind(evon).bind(r.Verstr).bind(region).bind(c.nowMs).run();
    logInstanceStart(c, evon, r, region, id);
  }
}

void removeInstances(const Call& c, const std::string& evon, const std::string& verstr,
                     const std::string& region, uint64_t n) {
  auto q = c.tx.sql(
      "SELECT id FROM instances WHERE evon = ? AND verstr = ? AND region = ? "
      "ORDER BY seq DESC LIMIT ?");
  q.bind(evon).bind(verstr).bind(region).bind(n);
  std::vector<std::string> ids;
  while (q.step()) ids.push_back(q.text(0));
  for (const auto& id : ids) {
    c.tx.sql("DELETE FROM instances WHERE id = ?").bind(id).run();
    logInstanceStop(c, evon, verstr, region, id);
  }
}

// The state word and explanation of a deployment, from the time since it was
// made and the deployment of the same release and region that followed it.
void describe(const Call& c, DeploymentRow& row) {
  api::Deployment& d = row.d;
  auto next = c.tx.sql(
      "SELECT id, ctime_ms FROM deployments WHERE evon = ? AND verstr = ? AND region = ? "
      "AND seq > ? ORDER BY seq LIMIT 1");
  next.bind(c.param(0)).bind(d.Verstr).bind(d.Region).bind(row.seq);
  bool finished = d.Origin == d.Expect || settled(c, row.ctimeMs);
  if (next.step() && (d.Origin != d.Expect && next.integer(1) < row.ctimeMs + c.world.settleMs())) {
    d.Status = "superseded";
    d.Message = "Superseded by deployment " + next.text(0) + " before it finished.";
  } else if (!finished) {
    d.Status = "deploying";
    d.Message = "Scaling from " + std::to_string(d.Origin) + " to " + std::to_string(d.Expect) +
                " instances.";
  } else {
    d.Status = "succeeded";
    d.Message = d.Origin == d.Expect
                    ? "Already at " + std::to_string(d.Expect) + " instances; nothing to change."
                    : std::to_string(d.Expect) + " of " + std::to_string(d.Expect) +
                          " instances running.";
  }
}

std::vector<DeploymentRow> deployments(const Call& c, const std::string& id) {
  auto q = c.tx.sql(
      "SELECT seq, id, verstr, region, origin, expect, ctime_ms FROM deployments "
      "WHERE evon = ?1 AND (?2 = '' OR id = ?2) ORDER BY seq");
  q.bind(c.param(0)).bind(id);
  std::vector<DeploymentRow> rows;
  while (q.step()) {
    DeploymentRow row{q.integer(0), {}, q.integer(6)};
    row.d.Id = q.text(1);
    row.d.Verstr = q.text(2);
    row.d.Region = q.text(3);
    row.d.Origin = static_cast<uint64_t>(q.integer(4));
    row.d.Expect = static_cast<uint64_t>(q.integer(5));
    row.d.Ctime = timeAt(row.ctimeMs);
    rows.push_back(std::move(row));
  }
  for (auto& row : rows) describe(c, row);
  return rows;
}

}  // namespace

Answer createDeployment(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Change);
  if (e.err) return e.err;
  api::DeploymentArgs args;
  if (auto err = decodeBody(c, args)) return err;
  if (args.Verstr.empty()) return invalidArgs("A deployment needs the version of a release.");
  auto release = findRelease(c, e.value.name, args.Verstr);
  if (!release) {
    return notFound("Release " + args.Verstr + " of evon " + e.value.name + " is not found.");
  }
  if (!c.world.catalog.hasRegion(args.Region)) {
    return invalidArgs("Unknown region \"" + args.Region + "\"; choose one of " +
                       c.world.catalog.regionNames() + ".");
  }
  if (args.Expect > c.world.settings.maxInstances) {
    return invalidArgs("At most " + std::to_string(c.world.settings.maxInstances) +
                       " instances per deployment.");
  }
  uint64_t origin = countInstances(c, e.value.name, args.Verstr, args.Region, false);
  if (args.Expect > origin) {
    addInstances(c, e.value.name, *release, args.Region, args.Expect - origin);
  } else if (args.Expect < origin) {
    removeInstances(c, e.value.name, args.Verstr, args.Region, origin - args.Expect);
  }
  api::DeploymentRet ret{randomHex(16)};
  c.tx.sql("INSERT INTO deployments (id, evon, verstr, region, origin, expect, ctime_ms) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind(ret.DeploymentID).bind(e.value.name).bind(args.Verstr).bind(args.Region)
      .bind(origin).bind(args.Expect).bind(c.nowMs).run();
  return encode(ret);
}

Answer listDeployments(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Read);
  if (e.err) return e.err;
  std::vector<api::Deployment> list;
  for (auto& row : deployments(c, "")) list.push_back(std::move(row.d));
  return encode(list);
}

Answer getDeployment(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Read);
  if (e.err) return e.err;
  auto rows = c.param(1).empty() ? std::vector<DeploymentRow>{} : deployments(c, c.param(1));
  if (rows.empty()) {
    return notFound("Deployment " + c.param(1) + " of evon " + c.param(0) + " is not found.");
  }
  return encode(rows.front().d);
}

std::vector<api::Runtime> runtimesOf(const Call& c, const std::string& evon,
                                     const std::string& verstr, const std::string& region) {
  // The latest deployment of each region gives the count asked for.
  auto q = c.tx.sql(
      "SELECT region, expect FROM deployments d WHERE evon = ?1 AND verstr = ?2 "
      "AND (?3 = '' OR region = ?3) AND seq = (SELECT MAX(seq) FROM deployments "
      "WHERE evon = d.evon AND verstr = d.verstr AND region = d.region) ORDER BY region");
  q.bind(evon).bind(verstr).bind(region);
  std::vector<api::Runtime> list;
  while (q.step()) {
    api::Runtime r;
    r.Region = q.text(0);
    r.Expect = static_cast<uint64_t>(q.integer(1));
    list.push_back(r);
  }
  for (auto& r : list) r.Actual = countInstances(c, evon, verstr, r.Region, true);
  return list;
}

Answer getEvonInstances(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Read);
  if (e.err) return e.err;
  auto q = c.tx.sql(
      "SELECT i.region, i.verstr, i.id, i.ctime_ms FROM instances i "
      "JOIN releases r ON r.evon = i.evon AND r.verstr = i.verstr "
      "WHERE i.evon = ?1 AND (?2 = '' OR i.region = ?2) AND (?3 = '' OR i.verstr = ?3) "
      "ORDER BY i.region, r.seq, i.seq");
  q.bind(e.value.name).bind(c.arg("region")).bind(c.arg("release_ver"));
  std::vector<api::EvonsInstancesListRet> groups;
  while (q.step()) {
    std::string region = q.text(0), verstr = q.text(1);
    if (groups.empty() || groups.back().Region != region || groups.back().Verstr != verstr) {
      groups.push_back({region, verstr, {}});
    }
    int64_t ctime = q.integer(3);
    groups.back().Instances.push_back({timeAt(ctime), q.text(2), instanceStatus(c, ctime)});
  }
  return encode(groups);
}

}  // namespace lumod
