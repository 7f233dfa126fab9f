#include "lumod/runtime/services.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "docker/engine_query.h"
#include "lumod/runtime/engine_json.h"
#include "text/time_parse.h"

namespace lumod::runtime {
namespace {

using klumo::docker::encodeQuery;
using klumo::docker::escapePath;
using nlohmann::json;

constexpr int64_t kRestartDelayNs = 1000000000;

klumo::Result<json> getJson(EngineApi& api, const std::string& path) {
  auto body = api.expect("GET", path);
  if (body.err) return body.err;
  auto j = json::parse(body.value, nullptr, false);
  if (j.is_discarded())
    return klumo::newError("the Docker Engine's answer to " + path + " is not JSON");
  return j;
}

}  // namespace

klumo::Result<std::vector<SwarmService>> listServices(EngineApi& api, const std::string& owner) {
  json filters = {{"label", {"lumo.owner=" + owner}}};
  auto list = getJson(api, "/services?" + encodeQuery({{"filters", filters.dump()}}));
  if (list.err) return list.err;
  std::vector<std::pair<std::string, SwarmService>> dated;
  for (const auto& s : list.value) {
    const json& spec = s.value("Spec", json::object());
    const json& labels = spec.value("Labels", json::object());
    SwarmService v{stringMember(s, "ID"),
                   stringMember(labels, "lumo.evon"),
                   stringMember(labels, "lumo.release"),
                   stringMember(labels, "lumo.region"),
                   stringMember(labels, "lumo.deployment"),
                   0};
    if (spec.contains("Mode") && spec["Mode"].contains("Replicated")) {
      v.replicas = spec["Mode"]["Replicated"].value("Replicas", uint64_t{0});
    }
    dated.emplace_back(stringMember(s, "CreatedAt"), std::move(v));
  }
  std::sort(dated.begin(), dated.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SwarmService> out;
  out.reserve(dated.size());
  for (auto& [at, v] : dated) out.push_back(std::move(v));
  return out;
}

klumo::Result<std::vector<SwarmTask>> listTasks(EngineApi& api) {
  auto list = getJson(api, "/tasks");
  if (list.err) return list.err;
  std::vector<SwarmTask> out;
  for (const auto& t : list.value) {
    SwarmTask k;
    k.id = stringMember(t, "ID");
    k.service = stringMember(t, "ServiceID");
    k.node = stringMember(t, "NodeID");
    k.desired = stringMember(t, "DesiredState");
    k.slot = t.value("Slot", int64_t{0});
    const json& status = t.value("Status", json::object());
    k.state = stringMember(status, "State");
    k.err = stringMember(status, "Err");
    k.since = stringMember(status, "Timestamp");
    // A task waiting to be placed says why only in Err: its Message is the
    // step it is at ("pending task scheduling"), which no one needs told.
    if (k.err.empty() && k.state != "pending") k.err = stringMember(status, "Message");
    auto at = klumo::text::parseRFC3339(stringMember(t, "CreatedAt"));
    if (!at.err) k.createdSec = at.value.unixSeconds();
    if (status.contains("PortStatus") && status["PortStatus"].contains("Ports")) {
      for (const auto& p : status["PortStatus"]["Ports"])
        k.hostPort = p.value("PublishedPort", int64_t{0});
    }
    out.push_back(std::move(k));
  }
  std::sort(out.begin(), out.end(), [](const SwarmTask& a, const SwarmTask& b) {
    return a.createdSec != b.createdSec ? a.createdSec < b.createdSec : a.id < b.id;
  });
  return out;
}

klumo::Result<std::map<std::string, std::string>> nodeAddresses(EngineApi& api) {
  auto list = getJson(api, "/nodes");
  if (list.err) return list.err;
  std::map<std::string, std::string> out;
  for (const auto& n : list.value)
    out[stringMember(n, "ID")] = stringMember(n.value("Status", json::object()), "Addr");
  return out;
}

klumo::Result<std::string> createService(EngineApi& api, const ContainerSpec& s, uint64_t port,
                                         uint64_t replicas, int64_t stopGraceMs,
                                         const std::string& auth) {
  json labels = {{"lumo.owner", s.owner},
                 {"lumo.evon", s.evon},
                 {"lumo.release", s.verstr},
                 {"lumo.region", s.region},
                 {"lumo.deployment", s.deployment}};
  json limits = json::object();
  if (s.nanoCpus > 0) limits["NanoCPUs"] = s.nanoCpus;
  if (s.memoryBytes > 0) limits["MemoryBytes"] = s.memoryBytes;
  // No IPVS here: no virtual IPs and no routing mesh, so DNS round-robin
  // and a port on each task's own node.
  json body = {
      {"Name", s.instance},
      {"Labels", labels},
      {"TaskTemplate",
       {{"ContainerSpec",
         {{"Image", s.image},
          {"Env", s.env},
          {"Init", true},
          {"Labels", labels},
          {"StopGracePeriod", stopGraceMs * 1000000}}},
        {"Resources", {{"Limits", limits}}},
        // A task that ended, or whose node was lost, is replaced after a
        // second rather than the Swarm's five.
        {"RestartPolicy", {{"Condition", "any"}, {"Delay", kRestartDelayNs}}},
        {"Placement", {{"Constraints", {"node.labels.region==" + s.region}}}}}},
      {"Mode", {{"Replicated", {{"Replicas", replicas}}}}},
      {"EndpointSpec",
       {{"Mode", "dnsrr"},
        {"Ports", {{{"Protocol", "tcp"}, {"TargetPort", port}, {"PublishMode", "host"}}}}}}};
  if (!s.logMaxSize.empty())
    body["TaskTemplate"]["LogDriver"] = {{"Name", "json-file"}, {"Options", logOptionsOf(s)}};
  auto answer = api.expect("POST", "/services/create", body.dump(), auth);
  if (answer.err) return answer.err;
  auto j = json::parse(answer.value, nullptr, false);
  if (!j.is_object() || !j["ID"].is_string())
    return klumo::newError("the Docker Engine made a service without naming it");
  return j["ID"].get<std::string>();
}

klumo::Error scaleService(EngineApi& api, const std::string& id, uint64_t replicas) {
  auto s = getJson(api, "/services/" + escapePath(id));
  if (s.err) return s.err;
  json spec = s.value.value("Spec", json::object());
  spec["Mode"] = {{"Replicated", {{"Replicas", replicas}}}};
  uint64_t version =
      s.value.contains("Version") ? s.value["Version"].value("Index", uint64_t{0}) : 0;
  auto r = api.expect("POST",
                      "/services/" + escapePath(id) + "/update?" +
                          encodeQuery({{"version", std::to_string(version)}}),
                      spec.dump());
  return r.err;
}

klumo::Error removeService(EngineApi& api, const std::string& id) {
  auto r = api.call("DELETE", "/services/" + escapePath(id));
  if (r.err) return r.err;
  if (r.value.status >= 400 && r.value.status != 404) {
    return klumo::newError("Error response from daemon: " + r.value.body);
  }
  return {};
}

std::string taskInstance(const std::string& evon, const std::string& task) {
  return evon + "-" + task.substr(0, 10);
}

bool splitDetails(const std::string& line, std::string& task, std::string& rest) {
  auto space = line.find(' ');
  std::string details = line.substr(0, space);
  const std::string key = "com.docker.swarm.task.id=";
  auto at = details.find(key);
  if (at == std::string::npos) return false;
  auto end = details.find(',', at);
  task = details.substr(at + key.size(),
                        end == std::string::npos ? std::string::npos : end - at - key.size());
  rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  return true;
}

}  // namespace lumod::runtime
