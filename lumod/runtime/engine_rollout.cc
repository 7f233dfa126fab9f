// The rollout side of an Engine runtime's pass: which deployments succeeded
// or ran out of time and why, the router's view of the serving instances,
// and draining what goes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include "lumod/runtime/engine_runtime.h"
#include "lumod/runtime/runtime_log.h"

namespace lumod::runtime {
namespace {

// %g drops trailing zeros: 1500 gives "1.5 s" and 10000 gives "10 s".
std::string seconds(int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms) / 1000);
  return text;
}

std::string placeOf(const RolloutState& r) { return r.evon + " in " + r.region; }

}  // namespace

// Wall time, not a steady clock, because overdue compares it with a start time kept in the store,
// which must still mean something after a restart.
int64_t EngineRuntime::wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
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
      healthy += countsFor(s, t);
    }
    // Both counts must match, so a rollout is not done while old instances remain. With 3
    // expected, 3 healthy new ones and 1 old one give healthy 3 but all 4, and the deployment goes
    // on. One that expects 0 succeeds once its place shows no instance.
    if (healthy == t.expect && all == t.expect) out.push_back({t.deployment, "succeeded"});
  }
  return out;
}

// Matches by release, not by deployment, so an instance made by an earlier deployment of the same
// release counts too, unless the plan lists it, or its service, as outgoing. It takes no lock, so
// overdue may call it while holding mu_.
bool EngineRuntime::countsFor(const Seen& s, const RolloutState& t) const {
  return s.counted && s.c.evon == t.evon && s.c.region == t.region && s.c.verstr == t.verstr &&
         !outgoing_.count(s.c.id) && (s.c.service.empty() || !outgoing_.count(s.c.service));
}

// Keeps in problems_ the latest known reason why each deployment in flight is not healthy; overdue
// quotes it when time runs out. It reads health_, so paint must store this pass's probe results
// first. An instance without a finding leaves the earlier reason in place.
void EngineRuntime::noteProblems(const std::vector<Seen>& seen, const Records& records) {
  std::vector<RolloutPlan::Mark> ignored;
  auto targets = targetsOf(records.rollouts, ignored);
  // A listing sees a container that restarts quickly mostly in a run, with
  // no code: the last code seen stands for it.
  std::map<std::string, int64_t> exits;
  for (const auto& s : seen) {
    auto was = lastExit_.find(s.c.id);
    if (s.c.exitCode >= 0) {
      exits[s.c.id] = s.c.exitCode;
    } else if (was != lastExit_.end()) {
      exits[s.c.id] = was->second;
    }
  }
  // Built afresh from this listing, so the codes of containers that are gone drop out.
  lastExit_ = std::move(exits);
  for (const auto& s : seen) {
    auto t = targets.find({s.c.evon, s.c.region});
    if (t == targets.end() || s.counted) continue;
    const RolloutState& r = records.rollouts[t->second];
    // Instances of another release are skipped: their trouble says nothing about the release being
    // rolled out.
    if (r.status != "deploying" || r.verstr != s.c.verstr) continue;
    std::string problem;
    auto h = health_.find(s.c.id);
    bool ended = s.c.state == "exited" || s.c.state == "restarting" || s.c.state == "dead" ||
                 s.c.state == "failed" || s.c.state == "rejected";
    // A container that ends again and again says more than a probe of one
    // of its short runs; while it runs again, its last end stands.
    auto kept = problems_.find(r.deployment);
    // This tests for the opening words of the text built below; the two must change together.
    bool endedBefore =
        kept != problems_.end() && kept->second.rfind("the container exited", 0) == 0;
    auto code = lastExit_.find(s.c.id);
    // A container that is running again still reports its crash if its last code is known. Code
    // 137 after 4 restarts gives "the container exited with code 137 and was restarted 4 times (a
    // crash loop)".
    if (ended || (s.c.restarts > 0 && code != lastExit_.end())) {
      problem = "the container exited";
      if (code != lastExit_.end()) problem += " with code " + std::to_string(code->second);
      if (s.c.restarts > 0) {
        problem += " and was restarted " + std::to_string(s.c.restarts) + " times (a crash loop)";
      }
      if (!s.c.error.empty()) problem += ": " + s.c.error;
    } else if (s.c.restarts > 0 && endedBefore) {
      continue;
    } else if (s.c.state == "running" && h != health_.end() && !h->second.ok &&
               !h->second.answer.empty()) {
      problem =
          "the health check GET " + records.recipes.at(r.deployment).path + " " + h->second.answer;
    } else if (!s.c.error.empty()) {
      problem = s.c.error;
    }
    if (!problem.empty()) problems_[r.deployment] = problem;
  }
}

std::map<std::string, std::string> EngineRuntime::overdue(const Records& records, int64_t nowMs) {
  std::map<std::string, std::string> out;
  std::vector<RolloutPlan::Mark> ignored;
  auto targets = targetsOf(records.rollouts, ignored);
  for (const auto& [place, index] : targets) {
    const RolloutState& t = records.rollouts[index];
    // A health check timeout of 60 s gives at least 180 s, whatever the configured deadline.
    if (t.status != "deploying") continue;
    // A few health check timeouts at least, so a slow probe can answer.
    int64_t deadline =
        std::max<int64_t>(times_.deadlineMs, 3 * records.recipes.at(t.deployment).timeoutMs);
    if (nowMs - t.ctimeMs < deadline) continue;
    uint64_t healthy = 0;
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (const auto& s : seen_) healthy += countsFor(s, t);
    }
    // Enough healthy instances suffice here, even if old ones are still leaving. This also spares
    // a deployment that paint has just recorded as succeeded, since `records` was read earlier and
    // still shows it as deploying. When the Engine cannot be reached, pass has cleared every
    // count, so the deployment fails at its deadline.
    if (healthy >= t.expect) continue;
    auto p = problems_.find(t.deployment);
    std::string why = p != problems_.end() ? p->second : "no instance answered yet";
    out[t.deployment] = "The instances did not become healthy within " + seconds(deadline) + " (" +
                        std::to_string(healthy) + " of " + std::to_string(t.expect) + "): " + why +
                        ".";
  }
  return out;
}

void EngineRuntime::logOutcome(const std::vector<RolloutPlan::Mark>& marks,
                               const std::map<std::string, std::string>& failures,
                               const Records& records) {
  std::map<std::string, const RolloutState*> byId;
  for (const auto& r : records.rollouts) byId[r.deployment] = &r;
  for (const auto& m : marks) {
    problems_.erase(m.deployment);
    auto r = byId.find(m.deployment);
    // The status is the one from the start of the pass, so a deployment that had already ended is
    // not logged again. As in record, a failure wins over a mark for the same deployment.
    if (r == byId.end() || r->second->status != "deploying" || failures.count(m.deployment))
      continue;
    logLine("deployment " + m.deployment + " of " + placeOf(*r->second) + ": " + m.status +
            " (release " + r->second->verstr + ", " + std::to_string(r->second->expect) +
            " instances)");
  }
  for (const auto& [id, why] : failures) {
    auto r = byId.find(id);
    if (r == byId.end() || r->second->status != "deploying") continue;
    std::string line = "deployment " + id + " of " + placeOf(*r->second) + ": failed: ";
    line += why;
    logLine(line);
    problems_.erase(id);
  }
}

bool EngineRuntime::route(const std::vector<Seen>& seen, const Records& records) {
  if (router_ == nullptr) return true;
  std::map<Place, Route> routes;
  // A place with a deployment gets a route even without instances, so the router learns that its
  // last upstream has gone.
  for (const auto& r : records.rollouts) routes[{r.evon, r.region}] = Route{r.evon, r.region, {}};
  for (const auto& s : seen) {
    auto it = routes.find({s.c.evon, s.c.region});
    if (it == routes.end() || !s.counted || s.c.ip.empty() || retiring(s.c.id) ||
        retiring(s.c.service)) {
      continue;
    }
    it->second.upstreams.push_back({s.c.ip, static_cast<int64_t>(s.port), s.c.instance});
  }
  std::vector<Route> list;
  std::string text;
  for (auto& [place, r] : routes) {
    text += r.evon + " " + r.region;
    for (const auto& u : r.upstreams) text += " " + u.host + ":" + std::to_string(u.port);
    text += "\n";
    list.push_back(std::move(r));
  }
  // The text stands for the list last applied. The map keeps places in a fixed order, so an
  // unchanged picture gives the same text and the router is left alone.
  if (text == routed_) return true;
  if (auto err = router_->apply(list)) {
    logLine("router: " + err.text());
    routed_.clear();  // tried again next pass
    return false;
  }
  routed_ = text;
  return true;
}

// Removed ids count as well, so a listing taken before the removal cannot bring one back into the
// router. It locks mu_, so neither it nor route may be called with mu_ held.
bool EngineRuntime::retiring(const std::string& id) const {
  if (id.empty()) return false;
  std::lock_guard<std::mutex> lock(mu_);
  return retiring_.count(id) > 0 || removed_.count(id) > 0;
}

// Starts a drain and returns without waiting for it. `remove` runs on several threads at once,
// each with its own EngineApi, so it must not rely on unguarded shared state.
void EngineRuntime::retire(const std::vector<std::string>& ids, const std::string& what,
                           RemoveFn remove, const Records& records) {
  std::vector<std::string> fresh;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Joining under mu_ cannot deadlock: a thread that has emptied its ids needs the lock no more.
    if (retiring_.empty()) {
      // Every earlier batch has ended (each empties its ids last).
      for (auto& t : retirers_) {
        if (t.joinable()) t.join();
      }
      retirers_.clear();
    }
    for (const auto& id : ids) {
      // Ids already draining are left to their own batch: if a is draining, a call with a and b
      // starts only b.
      if (retiring_.insert(id).second) fresh.push_back(id);
    }
    for (auto& s : seen_) {
      if (retiring_.count(s.c.id) || retiring_.count(s.c.service)) {
        s.counted = false;
        s.status = "stopping";
      }
    }
  }
  if (fresh.empty()) return;
  // Out of the router before anything else: the picture above no longer
  // holds them. A router that cannot be told keeps them serving, and they
  // stay until it can.
  std::vector<Seen> now;
  {
    // Copied out because route locks mu_ itself.
    std::lock_guard<std::mutex> lock(mu_);
    now = seen_;
  }
  if (!route(now, records)) {
    std::lock_guard<std::mutex> lock(mu_);
    // Taken back so that a later call sees these ids as fresh.
    for (const auto& id : fresh) retiring_.erase(id);
    return;
  }
  logLine("draining " + std::to_string(fresh.size()) + " " + what + ": out of the router, " +
          "the stop signal in " + seconds(times_.drainMs) + ", then " + seconds(times_.graceMs) +
          " to end");
  std::string address = api_->address();
  EngineLimits limits = api_->limits();
  Times times = times_;
  std::lock_guard<std::mutex> lock(mu_);
  retirers_.emplace_back([this, fresh, what, remove, address, limits, times] {
    {
      // lumod stopping leaves them to the next start, which finds them in
      // the records and removes them then.
      std::unique_lock<std::mutex> wait(mu_);
      // Other wake-ups only test stop_ again, so they do not shorten the drain.
      if (cv_.wait_for(wait, std::chrono::milliseconds(times.drainMs), [&] { return stop_; }))
        return;
    }
    auto began = std::chrono::steady_clock::now();
    // Side by side, as a parallel `docker stop` does: each lane on a
    // connection of its own.
    constexpr size_t kLanes = 16;
    std::atomic<size_t> next{0};
    // Each index is handed out once, so each element has one writer. Chars rather than
    // vector<bool>, whose packed bits would make neighbouring writes race.
    std::vector<char> done(fresh.size(), 0);
    auto lane = [&] {
      auto api = EngineApi::open(address, limits);
      if (api.err) return;
      for (size_t i = next++; i < fresh.size(); i = next++) {
        if (auto err = remove(*api.value, fresh[i])) {
          logLine("removing " + fresh[i] + ": " + err.text());
        } else {
          done[i] = 1;
        }
      }
    };
    std::vector<std::thread> lanes;
    // With 20 ids, 16 lanes start and whichever finish first take the other 4. A lane that cannot
    // open its connection leaves its share to the rest.
    for (size_t i = 0; i < std::min(fresh.size(), kLanes); ++i) lanes.emplace_back(lane);
    for (auto& l : lanes) l.join();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - began)
                    .count();
    logLine("removed " + std::to_string(std::count(done.begin(), done.end(), 1)) + " of " +
            std::to_string(fresh.size()) + " " + what + " in " + seconds(took));
    {
      // What failed is the plan's again on the next pass.
      std::lock_guard<std::mutex> l(mu_);
      for (size_t i = 0; i < fresh.size(); ++i) {
        retiring_.erase(fresh[i]);
        // Moved between the sets under one lock, so retiring never finds a removed id in neither.
        if (done[i]) removed_.insert(fresh[i]);
      }
      woken_ = true;
    }
    cv_.notify_all();
  });
}

}  // namespace lumod::runtime
