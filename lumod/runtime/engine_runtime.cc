#include "lumod/runtime/engine_runtime.h"

#include <algorithm>

#include "docker/engine_query.h"
#include "http/body.h"
#include "http/request.h"
#include "lumod/runtime/runtime_log.h"
#include "lumod/state/ids.h"

namespace lumod::runtime {

namespace {

// How soon a follow stream that ended is opened again: within a second, or
// sooner when all passes are quicker.
std::chrono::milliseconds reopenAfter(const state::Settings& s) {
  return std::chrono::milliseconds(std::min<int64_t>(s.idlePassMs, 1000));
}

LogBounds logBoundsOf(const state::Settings& s) {
  LogBounds b;
  b.keepLines = s.logKeepLines;
  b.rateBytes = s.logRateBytes;
  b.flushEvery = std::chrono::milliseconds(s.busyPassMs);
  b.reopenAfter = reopenAfter(s);
  return b;
}

}  // namespace

EngineRuntime::EngineRuntime(const state::Settings& settings, state::Store& store,
                             const state::Catalog& catalog, const state::Registry* registry,
                             std::unique_ptr<EngineApi> api)
    : store_(store),
      catalog_(catalog),
      registry_(registry),
      settings_(settings),
      api_(std::move(api)),
      logs_(std::make_unique<LogFollower>(*api_, store, logBoundsOf(settings))) {}

klumo::Error EngineRuntime::begin() {
  std::string fresh = state::randomHex(16);
  auto err = store_.transact([&](state::Tx& tx) {
    tx.sql("INSERT OR IGNORE INTO runtime_meta (key, value) VALUES ('owner', ?)").bind(fresh).run();
    auto q = tx.sql("SELECT value FROM runtime_meta WHERE key = 'owner'");
    q.step();
    owner_ = q.text(0);
    return true;
  });
  if (!err) err = logs_->begin();
  if (err) return klumo::wrapf("cannot read the runtime's records: ", err);
  pass();
  worker_ = std::thread([this] { run(); });
  watching_ = klumo::Context::WithCancel(klumo::Context::Background());
  watcher_ = std::thread([this] { watchEvents(); });
  return {};
}

void EngineRuntime::stopWorker() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  if (watching_) watching_->cancel();
  cv_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  if (worker_.joinable()) worker_.join();
  // The worker is gone, so nothing adds to the retirers now.
  for (auto& t : retirers_) {
    if (t.joinable()) t.join();
  }
  retirers_.clear();
  // The followers read through the Engine connection the derived runtime
  // may no longer serve.
  logs_.reset();
}

// Whatever the Engine reports about lumod's instances wakes the worker, so
// a stopped, started or removed instance shows within one pass rather than
// at the next slow one. The stream is opened again after a failure.
void EngineRuntime::watchEvents() {
  const std::string path = "/events?" + klumo::docker::encodeQuery({{"filters", eventFilters()}});
  std::vector<char> chunk(4096);
  for (;;) {
    auto res = api_->follow(watching_, path);
    if (!res.err) {
      for (;;) {
        auto n = res.value->body->Read(chunk.data(), chunk.size());
        if (n.err || n.value == 0) break;
        wake();
      }
      res.value->body->Close();
    }
    std::unique_lock<std::mutex> lock(mu_);
    if (cv_.wait_for(lock, reopenAfter(settings_), [&] { return stop_; })) {
      return;
    }
  }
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
    auto pause = std::chrono::milliseconds(busy_ ? settings_.busyPassMs : settings_.idlePassMs);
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
  logLine("deployment " + o.deploymentId + " of " + o.evon + " in " + o.region + ": release " +
          o.release.Verstr + ", " + std::to_string(o.expect) + " instances (from " +
          std::to_string(origin) + ")");
  wake();
  return origin;
}

// The row's state word says what happened to the deployment; for the
// current one (the latest that has not failed in its evon and region) it
// says what is true now, and the message of an earlier one says it is not
// current any more.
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
    d.Message = reason;
    return;
  }
  // The next deployment of the evon and region that has not failed.
  auto next = c.tx.sql(
      "SELECT d.id, COALESCE(o.status, 'deploying') FROM deployments d "
      "LEFT JOIN rollouts o ON o.deployment_id = d.id WHERE d.evon = ? AND d.region = ? "
      "AND d.seq > ? AND COALESCE(o.status, 'deploying') != 'failed' ORDER BY d.seq LIMIT 1");
  next.bind(evon).bind(d.Region).bind(row.seq);
  std::string later, laterStatus;
  if (next.step()) {
    later = next.text(0);
    laterStatus = next.text(1);
  }
  if (status == "superseded") {
    auto first = c.tx.sql(
        "SELECT id FROM deployments WHERE evon = ? AND region = ? AND seq > ? ORDER BY seq LIMIT "
        "1");
    first.bind(evon).bind(d.Region).bind(row.seq);
    d.Message = "Superseded by deployment " + (first.step() ? first.text(0) : std::string()) +
                " before it finished.";
    return;
  }
  // The current deployment names where its evon is served in its region.
  std::string address;
  if (router_ && later.empty() && d.Expect > 0) address = router_->address(evon, d.Region);
  const std::string at = address.empty() ? std::string() : " Address: " + address;
  if (status != "succeeded") {
    d.Message = "Scaling from " + std::to_string(d.Origin) + " to " + e + " instances." + at;
    return;
  }
  if (!later.empty() && laterStatus != "deploying") {
    d.Message = "No longer current: deployment " + later + " replaced it.";
    return;
  }
  uint64_t healthy = counts(c, evon, d.Verstr, d.Region).actual;
  if (!later.empty()) {
    d.Message = std::to_string(healthy) + " of " + e + " instances running until deployment " +
                later + " is healthy.";
  } else if (healthy < d.Expect) {
    d.Status = "degraded";
    std::string waiting = pendingReason(evon, d.Verstr, d.Region);
    d.Message = std::to_string(healthy) + " of " + e + " instances running; " +
                (waiting.empty() ? std::string("the missing ones are being replaced.")
                                 : "the missing ones are pending: " + waiting + ".") +
                at;
  } else {
    d.Message = (d.Origin == d.Expect ? "Already at " + e + " instances; nothing to change."
                                      : e + " of " + e + " instances running.") +
                at;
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

std::string EngineRuntime::pendingReason(const std::string& evon, const std::string& verstr,
                                         const std::string& region) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& s : seen_) {
    if (s.c.evon == evon && s.c.verstr == verstr && s.c.region == region &&
        s.c.state == "pending" && !s.c.error.empty())
      return s.c.error;
  }
  return {};
}

void EngineRuntime::dropEvon(const RuntimeCall& c, const std::string& evon) {
  for (const char* table : {"rollouts", "rollout_clock"}) {
    c.tx.sql(std::string("DELETE FROM ") + table +
             " WHERE deployment_id IN (SELECT id FROM deployments WHERE evon = ?)")
        .bind(evon)
        .run();
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    seen_.erase(
        std::remove_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.c.evon == evon; }),
        seen_.end());
  }
  wake();
}

}  // namespace lumod::runtime
