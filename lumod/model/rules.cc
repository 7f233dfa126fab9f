#include "lumod/model/rules.h"

#include "api/records_admin.h"
#include "lumod/model/access.h"
#include "lumod/model/releases.h"

namespace lumod::model {
namespace {

namespace api = klumo::api;

// The autoscaling kinds by the word of their path.
constexpr const char* kKinds[] = {"cpu", "memory", "requests", "timer"};

bool isKind(const std::string& k) {
  for (const char* known : kKinds) {
    if (k == known) return true;
  }
  return false;
}

void keep(const Call& c, const std::string& kind, const std::string& key, const std::string& body) {
  c.tx.sql("INSERT OR REPLACE INTO kept (evon, kind, key, body) VALUES (?, ?, ?, ?)")
      .bind(c.param(0))
      .bind(kind)
      .bind(key)
      .bind(body)
      .run();
}

// Kept bodies of one kind, with their keys, in key order.
std::vector<std::pair<std::string, std::string>> kept(const Call& c, const std::string& kind) {
  auto q = c.tx.sql("SELECT key, body FROM kept WHERE evon = ? AND kind = ? ORDER BY key");
  q.bind(c.param(0)).bind(kind);
  std::vector<std::pair<std::string, std::string>> rows;
  while (q.step()) rows.emplace_back(q.text(0), q.text(1));
  return rows;
}

klumo::Error checkRegion(const Call& c, const std::string& region) {
  if (c.world.catalog.hasRegion(region)) return {};
  return state::invalidArgs("Unknown region \"" + region + "\"; choose one of " +
                            c.world.catalog.regionNames() + ".");
}

// Autoscaling rules are kept per kind under "region/release".
std::string ruleKey(const std::string& region, const std::string& release) {
  return region + "/" + release;
}

// The state record of a rule from what the owner set, keeping the switch
// and the creation time of the rule it replaces.
template <class State, class Args>
State stateOf(const Args& a, const std::string& previous, int64_t nowMs) {
  State s;
  if (!previous.empty()) api::decodeJson(previous, s);
  bool fresh = previous.empty();
  s.MinNum = a.MinNum;
  s.MaxNum = a.MaxNum;
  s.Step = a.Step;
  if constexpr (std::is_same_v<Args, api::AutoscalCpuArgs>) {
    s.ScaleUpCpu = a.ScaleUpCpu;
    s.ScaleDownCpu = a.ScaleDownCpu;
  } else if constexpr (std::is_same_v<Args, api::AutoscalMemArgs>) {
    s.ScaleUpMem = a.ScaleUpMem;
    s.ScaleDownMem = a.ScaleDownMem;
  } else {
    s.ScaleUpReqs = a.ScaleUpReqs;
    s.ScaleDownReqs = a.ScaleDownReqs;
  }
  if (fresh) s.Ctime = timeAt(nowMs);
  s.Mtime = timeAt(nowMs);
  return s;
}

api::AutoscalTimer timerOf(const api::AutoscalTimerArgs& a, const std::string& previous,
                           int64_t nowMs) {
  api::AutoscalTimer s;
  if (!previous.empty()) api::decodeJson(previous, s);
  if (previous.empty()) s.Ctime = timeAt(nowMs);
  s.Default = a.Default;
  s.TimeTrigger.clear();
  for (const auto& t : a.TimeTrigger) s.TimeTrigger.push_back({t.From, t.To, t.Expect});
  s.Mtime = timeAt(nowMs);
  return s;
}

std::string previousRule(const Call& c, const std::string& kind, const std::string& key) {
  auto q = c.tx.sql("SELECT body FROM kept WHERE evon = ? AND kind = ? AND key = ?");
  q.bind(c.param(0)).bind("as-" + kind).bind(key);
  return q.step() ? q.text(0) : std::string();
}

// Decodes the rule body, checks its region and release and keeps the state.
template <class Args, class Make>
Answer setRule(Call& c, const std::string& kind, Make make) {
  Args a;
  if (auto err = decodeBody(c, a)) return err;
  if (auto err = checkRegion(c, a.Region)) return err;
  if (!findRelease(c, c.param(0), a.Release)) {
    return state::notFound("Release " + a.Release + " of evon " + c.param(0) + " is not found.");
  }
  std::string key = ruleKey(a.Region, a.Release);
  keep(c, "as-" + kind, key, encode(make(a, previousRule(c, kind, key), c.nowMs)));
  return done();
}

template <class State>
void setEnabled(std::string& body, bool on) {
  State s;
  api::decodeJson(body, s);
  s.Enabled = on;
  body = encode(s);
}

}  // namespace

Answer updateEvonLbalgorithm(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Change);
  if (e.err) return e.err;
  api::LbAlgorithmArgs a;
  if (auto err = decodeBody(c, a)) return err;
  if (a.Type.empty()) return state::invalidArgs("The load-balancing algorithm needs a type.");
  if (auto err = checkRegion(c, a.Region)) return err;
  keep(c, "lb", a.Region,
       encode(api::BalancerAlgorithmInfo{e.value.name, a.Type, a.Policy, a.Region}));
  return done();
}

Answer getEvonLbalgorithm(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Read);
  if (e.err) return e.err;
  std::vector<api::BalancerAlgorithmInfo> list;
  for (const auto& [region, body] : kept(c, "lb")) {
    if (!c.arg("region").empty() && region != c.arg("region")) continue;
    api::decodeJson(body, list.emplace_back());
  }
  return encode(list);
}

Answer setEvonAutoscaling(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Change);
  if (e.err) return e.err;
  const std::string& kind = c.param(1);
  if (kind == "cpu")
    return setRule<api::AutoscalCpuArgs>(c, kind, stateOf<api::AutoscalCpu, api::AutoscalCpuArgs>);
  if (kind == "memory")
    return setRule<api::AutoscalMemArgs>(c, kind, stateOf<api::AutoscalMem, api::AutoscalMemArgs>);
  if (kind == "requests")
    return setRule<api::AutoscalReqsArgs>(c, kind,
                                          stateOf<api::AutoscalReqs, api::AutoscalReqsArgs>);
  if (kind == "timer") return setRule<api::AutoscalTimerArgs>(c, kind, timerOf);
  return state::notFound("No autoscaling kind " + kind + "; use cpu, memory, requests or timer.");
}

Answer switchEvonAutoscalings(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Change);
  if (e.err) return e.err;
  const std::string& kind = c.param(1);
  if (!isKind(kind))
    return state::notFound("No autoscaling kind " + kind + "; use cpu, memory, requests or timer.");
  std::string action = c.arg("action"), region = c.arg("region");
  if (action != "on" && action != "off") {
    return state::invalidArgs("Invalid action \"" + action + "\": use on or off.");
  }
  int switched = 0;
  for (auto [key, body] : kept(c, "as-" + kind)) {
    if (key.rfind(region + "/", 0) != 0) continue;
    bool on = action == "on";
    if (kind == "cpu") setEnabled<api::AutoscalCpu>(body, on);
    if (kind == "memory") setEnabled<api::AutoscalMem>(body, on);
    if (kind == "requests") setEnabled<api::AutoscalReqs>(body, on);
    if (kind == "timer") setEnabled<api::AutoscalTimer>(body, on);
    keep(c, "as-" + kind, key, body);
    ++switched;
  }
  if (switched == 0)
    return state::notFound("No " + kind + " autoscaling rule in region " + region + ".");
  return done();
}

Answer getEvonAutoscalings(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Read);
  if (e.err) return e.err;
  std::map<std::string, api::Autoscaling> byKey;  // "region/release" -> its rules
  for (const char* kind : kKinds) {
    for (const auto& [key, body] : kept(c, std::string("as-") + kind)) {
      api::Autoscaling& a = byKey[key];
      auto slash = key.find('/');
      a.Evon = e.value.name;
      a.Region = key.substr(0, slash);
      a.Release = key.substr(slash + 1);
      a.Type += (a.Type.empty() ? "" : ",") + std::string(kind);
      std::string k = kind;
      if (k == "cpu") api::decodeJson(body, a.ByCpu.emplace());
      if (k == "memory") api::decodeJson(body, a.ByMem.emplace());
      if (k == "requests") api::decodeJson(body, a.ByReqs.emplace());
      if (k == "timer") api::decodeJson(body, a.ByTimer.emplace());
    }
  }
  std::vector<api::Autoscaling> list;
  list.reserve(byKey.size());
  for (auto& [key, a] : byKey) list.push_back(std::move(a));
  return encode(list);
}

Answer deleteEvonAutoscalings(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Change);
  if (e.err) return e.err;
  const std::string& kind = c.param(1);
  if (!isKind(kind))
    return state::notFound("No autoscaling kind " + kind + "; use cpu, memory, requests or timer.");
  c.tx.sql("DELETE FROM kept WHERE evon = ? AND kind = ? AND substr(key, 1, ?) = ?")
      .bind(e.value.name)
      .bind("as-" + kind)
      .bind(static_cast<int64_t>(c.arg("region").size() + 1))
      .bind(c.arg("region") + "/")
      .run();
  if (c.tx.changes() == 0) {
    return state::notFound("No " + kind + " autoscaling rule in region " + c.arg("region") + ".");
  }
  return done();
}

// lumod never scales by itself, so the log of scaling actions stays empty.
Answer getEvonAutoscalingsLogs(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Read);
  if (e.err) return e.err;
  return encode(api::EvonsAutoscalingsLogsRet{});
}

Answer getOfficialStatus(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Read);
  if (e.err) return e.err;
  return encode(api::EvonOfficialRet{e.value.official ? "true" : "false"});
}

Answer switchOfficalStatus(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Change);
  if (e.err) return e.err;
  api::SwitchOfficialArgs a;
  if (auto err = decodeBody(c, a)) return err;
  c.tx.sql("UPDATE evons SET official = ? WHERE name = ?")
      .bind(a.Official ? 1 : 0)
      .bind(e.value.name)
      .run();
  return done();
}

}  // namespace lumod::model
