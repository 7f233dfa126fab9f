#include "lumod/model/fleet.h"

#include "lumod/model/access.h"
#include "lumod/model/releases.h"
#include "lumod/runtime/runtime.h"

namespace lumod::model {
namespace {

namespace api = klumo::api;

runtime::RuntimeCall rt(const Call& c) { return {c.tx, c.nowMs}; }

std::vector<runtime::DeploymentRow> deployments(const Call& c, const std::string& id) {
  auto q = c.tx.sql(
      "SELECT seq, id, verstr, region, origin, expect, ctime_ms FROM deployments "
      "WHERE evon = ?1 AND (?2 = '' OR id = ?2) ORDER BY seq");
  q.bind(c.param(0)).bind(id);
  std::vector<runtime::DeploymentRow> rows;
  while (q.step()) {
    runtime::DeploymentRow row{q.integer(0), {}, q.integer(6)};
    row.d.Id = q.text(1);
    row.d.Verstr = q.text(2);
    row.d.Region = q.text(3);
    row.d.Origin = static_cast<uint64_t>(q.integer(4));
    row.d.Expect = static_cast<uint64_t>(q.integer(5));
    row.d.Ctime = timeAt(row.ctimeMs);
    rows.push_back(std::move(row));
  }
  for (auto& row : rows) c.world.runtime.describe(rt(c), c.param(0), row);
  return rows;
}

}  // namespace

Answer createDeployment(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Change);
  if (e.err) return e.err;
  api::DeploymentArgs args;
  if (auto err = decodeBody(c, args)) return err;
  if (args.Verstr.empty())
    return state::invalidArgs("A deployment needs the version of a release.");
  auto release = findRelease(c, e.value.name, args.Verstr);
  if (!release) {
    return state::notFound("Release " + args.Verstr + " of evon " + e.value.name +
                           " is not found.");
  }
  if (!c.world.catalog.hasRegion(args.Region)) {
    return state::invalidArgs("Unknown region \"" + args.Region + "\"; choose one of " +
                              c.world.catalog.regionNames() + ".");
  }
  if (args.Expect > c.world.settings.maxInstances) {
    return state::invalidArgs("At most " + std::to_string(c.world.settings.maxInstances) +
                              " instances per deployment.");
  }
  api::DeploymentRet ret{state::randomHex(16)};
  uint64_t origin = c.world.runtime.deploy(
      rt(c), {ret.DeploymentID, e.value.name, *release, args.Region, args.Expect});
  c.tx.sql(
          "INSERT INTO deployments (id, evon, verstr, region, origin, expect, ctime_ms) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind(ret.DeploymentID)
      .bind(e.value.name)
      .bind(args.Verstr)
      .bind(args.Region)
      .bind(origin)
      .bind(args.Expect)
      .bind(c.nowMs)
      .run();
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
  auto rows =
      c.param(1).empty() ? std::vector<runtime::DeploymentRow>{} : deployments(c, c.param(1));
  if (rows.empty()) {
    return state::notFound("Deployment " + c.param(1) + " of evon " + c.param(0) +
                           " is not found.");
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
  for (auto& r : list) {
    auto n = c.world.runtime.counts(rt(c), evon, verstr, r.Region);
    r.Actual = n.actual;
    r.Unhealthy = n.unhealthy;
  }
  return list;
}

Answer getEvonInstances(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Read);
  if (e.err) return e.err;
  std::vector<api::EvonsInstancesListRet> groups;
  for (auto& i :
       c.world.runtime.instances(rt(c), e.value.name, c.arg("region"), c.arg("release_ver"))) {
    if (groups.empty() || groups.back().Region != i.region || groups.back().Verstr != i.verstr) {
      groups.push_back({i.region, i.verstr, {}});
    }
    groups.back().Instances.push_back({timeAt(i.ctimeMs), std::move(i.id), std::move(i.status)});
  }
  return encode(groups);
}

}  // namespace lumod::model
