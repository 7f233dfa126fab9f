#include "lumod/model/exec_monitor.h"

#include "lumod/model/access.h"

namespace lumod::model {
namespace {

namespace api = klumo::api;

bool instanceExists(const Call& c, const std::string& region, const std::string& id) {
  auto q = c.tx.sql("SELECT 1 FROM instances WHERE evon = ? AND region = ? AND id = ?");
  q.bind(c.param(0)).bind(region).bind(id);
  return q.step();
}

}  // namespace

Answer createExec(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Change);
  if (e.err) return e.err;
  if (!instanceExists(c, c.param(1), c.param(2))) {
    return state::notFound("Instance " + c.param(2) + " of evon " + c.param(0) + " in region " +
                           c.param(1) + " is not found.");
  }
  std::string id = state::randomHex(16);
  c.tx.sql("INSERT INTO kept (evon, kind, key, body) VALUES (?, 'exec', ?, ?)")
      .bind(c.param(0))
      .bind(id)
      .bind(c.param(1) + "/" + c.param(2))
      .run();
  return encode(id);
}

Answer resizeExecTTY(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Change);
  if (e.err) return e.err;
  auto q = c.tx.sql("SELECT body FROM kept WHERE evon = ? AND kind = 'exec' AND key = ?");
  q.bind(c.param(0)).bind(c.param(3));
  if (!q.step() || q.text(0) != c.param(1) + "/" + c.param(2)) {
    return state::notFound("Exec session " + c.param(3) + " is not found.");
  }
  api::ExecResizeArgs size;
  if (auto err = decodeBody(c, size)) return err;
  if (size.H <= 0 || size.W <= 0) return state::invalidArgs("The terminal size must be positive.");
  return done();
}

// One series per instance that matches the region and release asked for,
// labelled like a Prometheus range query, with one zero sample at `to` (or
// now).
Answer getEvonMonitors(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Read);
  if (e.err) return e.err;
  auto q = c.tx.sql(
      "SELECT id, region, verstr FROM instances WHERE evon = ?1 AND (?2 = '' OR region = ?2) "
      "AND (?3 = '' OR verstr = ?3) AND (?4 = '' OR id = ?4) ORDER BY seq");
  q.bind(e.value.name).bind(c.arg("region")).bind(c.arg("release_ver")).bind(c.arg("instance_id"));
  std::string at = c.arg("to").empty() ? std::to_string(c.nowMs / 1000) : c.arg("to");
  for (char ch : at) {
    if (ch < '0' || ch > '9')
      return state::invalidArgs("Invalid to \"" + at + "\": give seconds since 1970.");
  }
  std::vector<api::PrometheusQueryData> series;
  while (q.step()) {
    api::PrometheusQueryData s;
    s.Metric = {{"__name__", c.arg("metric")},
                {"instance_id", q.text(0)},
                {"region", q.text(1)},
                {"release_ver", q.text(2)}};
    s.Values.push_back({api::AnyJson{at}, api::AnyJson{"\"0\""}});
    series.push_back(std::move(s));
  }
  return encode(series);
}

}  // namespace lumod::model
