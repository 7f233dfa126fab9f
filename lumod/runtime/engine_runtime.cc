#include "lumod/runtime/engine_runtime.h"

#include <algorithm>

#include "lumod/runtime/caddy_router.h"
#include "lumod/state/ids.h"

namespace lumod::runtime {

klumo::Error EngineRuntime::begin(const state::Settings& settings) {
  auto router = startRouter(settings);
  if (router.err) return router.err;
  router_ = std::move(router.value);
  std::string fresh = state::randomHex(16);
  auto err = store_.transact([&](state::Tx& tx) {
    tx.sql("INSERT OR IGNORE INTO runtime_meta (key, value) VALUES ('owner', ?)").bind(fresh).run();
    auto q = tx.sql("SELECT value FROM runtime_meta WHERE key = 'owner'");
    q.step();
    owner_ = q.text(0);
    auto c = tx.sql("SELECT container, last_ns FROM log_cursors");
    while (c.step()) cursors_[c.text(0)] = c.integer(1);
    return true;
  });
  if (err) return klumo::wrapf("cannot read the runtime's records: ", err);
  pass();
  worker_ = std::thread([this] { run(); });
  return {};
}

void EngineRuntime::stopWorker() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

EngineRuntime::~EngineRuntime() { stopWorker(); }

void EngineRuntime::wake() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    woken_ = true;
  }
  cv_.notify_all();
}

// Passes follow each other quickly while something changes, slowly when
// all is still; a request that records a change wakes the worker at once.
void EngineRuntime::run() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stop_) {
    auto pause = std::chrono::milliseconds(busy_ ? 200 : 1000);
    cv_.wait_for(lock, pause, [&] { return stop_ || woken_; });
    if (stop_) break;
    woken_ = false;
    lock.unlock();
    pass();
    lock.lock();
  }
}

uint64_t EngineRuntime::deploy(const RuntimeCall& c, const DeployOrder& o) {
  c.tx.sql("INSERT INTO rollouts (deployment_id, status, reason) VALUES (?, 'deploying', '')")
      .bind(o.deploymentId)
      .run();
  uint64_t origin = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& s : seen_) {
      origin += s.c.evon == o.evon && s.c.verstr == o.release.Verstr && s.c.region == o.region;
    }
  }
  wake();
  return origin;
}

void EngineRuntime::describe(const RuntimeCall& c, const std::string& evon, DeploymentRow& row) {
  klumo::api::Deployment& d = row.d;
  auto q = c.tx.sql("SELECT status, reason FROM rollouts WHERE deployment_id = ?");
  q.bind(d.Id);
  std::string status = "deploying", reason;
  if (q.step()) {
    status = q.text(0);
    reason = q.text(1);
  }
  d.Status = status;
  std::string e = std::to_string(d.Expect);
  if (status == "failed") {
    d.Message = "The instances cannot start: " + reason;
  } else if (status == "superseded") {
    auto next = c.tx.sql(
        "SELECT id FROM deployments WHERE evon = ? AND region = ? AND seq > ? ORDER BY seq LIMIT "
        "1");
    next.bind(evon).bind(d.Region).bind(row.seq);
    d.Message = "Superseded by deployment " + (next.step() ? next.text(0) : std::string()) +
                " before it finished.";
  } else if (status == "succeeded") {
    d.Message = d.Origin == d.Expect ? "Already at " + e + " instances; nothing to change."
                                     : e + " of " + e + " instances running.";
  } else {
    d.Message = "Scaling from " + std::to_string(d.Origin) + " to " + e + " instances.";
  }
  // The latest deployment of its evon and region names where it is served.
  if (router_ && d.Expect > 0 && status != "failed" && status != "superseded") {
    auto later = c.tx.sql("SELECT 1 FROM deployments WHERE evon = ? AND region = ? AND seq > ?");
    later.bind(evon).bind(d.Region).bind(row.seq);
    std::string at = router_->address(evon, d.Region);
    if (!later.step() && !at.empty()) d.Message += " Address: " + at;
  }
}

std::vector<InstanceRow> EngineRuntime::instances(const RuntimeCall& c, const std::string& evon,
                                                  const std::string& region,
                                                  const std::string& verstr) {
  std::map<std::string, int64_t> releaseOrder;
  auto q = c.tx.sql("SELECT verstr, seq FROM releases WHERE evon = ?");
  q.bind(evon);
  while (q.step()) releaseOrder[q.text(0)] = q.integer(1);
  std::vector<std::pair<const Seen*, int64_t>> picked;
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& s : seen_) {
    if (s.c.evon != evon || (!region.empty() && s.c.region != region) ||
        (!verstr.empty() && s.c.verstr != verstr) || !releaseOrder.count(s.c.verstr)) {
      continue;
    }
    picked.emplace_back(&s, releaseOrder[s.c.verstr]);
  }
  std::stable_sort(picked.begin(), picked.end(), [](const auto& a, const auto& b) {
    if (a.first->c.region != b.first->c.region) return a.first->c.region < b.first->c.region;
    return a.second < b.second;  // seen_ is oldest first already
  });
  std::vector<InstanceRow> rows;
  rows.reserve(picked.size());
  for (const auto& [s, order] : picked) {
    rows.push_back({s->c.region, s->c.verstr, s->c.instance, s->c.createdSec * 1000, s->status});
  }
  return rows;
}

InstanceCounts EngineRuntime::counts(const RuntimeCall&, const std::string& evon,
                                     const std::string& verstr, const std::string& region) {
  InstanceCounts n;
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& s : seen_) {
    if (s.c.evon != evon || s.c.verstr != verstr || s.c.region != region) continue;
    n.actual += s.counted;
    n.unhealthy += s.unhealthy;
  }
  return n;
}

void EngineRuntime::dropEvon(const RuntimeCall& c, const std::string& evon) {
  c.tx.sql(
          "DELETE FROM rollouts WHERE deployment_id IN (SELECT id FROM deployments WHERE evon = ?)")
      .bind(evon)
      .run();
  {
    std::lock_guard<std::mutex> lock(mu_);
    seen_.erase(
        std::remove_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.c.evon == evon; }),
        seen_.end());
  }
  wake();
}

}  // namespace lumod::runtime
