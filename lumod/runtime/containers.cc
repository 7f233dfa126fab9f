#include "lumod/runtime/containers.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "docker/engine_query.h"
#include "lumod/runtime/engine_json.h"

namespace lumod::runtime {
namespace {

using klumo::docker::encodeQuery;
using klumo::docker::escapePath;
using nlohmann::json;

}  // namespace

klumo::Result<std::vector<Container>> listContainers(EngineApi& api, const std::string& owner) {
  json filters = {{"label", {"lumo.owner=" + owner}}};
  auto body = api.expect(
      "GET", "/containers/json?" + encodeQuery({{"all", "1"}, {"filters", filters.dump()}}));
  if (body.err) return body.err;
  auto list = json::parse(body.value, nullptr, false);
  if (!list.is_array())
    return klumo::newError("the Docker Engine's container list is not a JSON list");
  std::vector<Container> out;
  for (const auto& c : list) {
    const json& labels = c.value("Labels", json::object());
    Container k;
    k.id = c.value("Id", "");
    k.evon = stringMember(labels, "lumo.evon");
    k.verstr = stringMember(labels, "lumo.release");
    k.region = stringMember(labels, "lumo.region");
    k.instance = stringMember(labels, "lumo.instance");
    k.deployment = stringMember(labels, "lumo.deployment");
    k.state = c.value("State", "");
    k.createdSec = c.value("Created", int64_t{0});
    if (c.contains("NetworkSettings") && c["NetworkSettings"].contains("Networks")) {
      for (const auto& [name, net] : c["NetworkSettings"]["Networks"].items()) {
        std::string ip = net.value("IPAddress", "");
        if (!ip.empty()) {
          k.ip = ip;
          break;
        }
      }
    }
    // Only the full record holds the restart count and the start.
    auto full = api.call("GET", "/containers/" + escapePath(k.id) + "/json");
    if (!full.err && full.value.status == 200) {
      auto j = json::parse(full.value.body, nullptr, false);
      if (j.is_object()) {
        k.restarts = j.value("RestartCount", int64_t{0});
        const json& state = j.value("State", json::object());
        // The record is the later view: a container that restarts quickly
        // may have moved on since the listing.
        std::string now = stringMember(state, "Status");
        if (!now.empty()) k.state = now;
        k.started = stringMember(state, "StartedAt");
        // The listing and the record may be of two runs: the code counts
        // only when the record too shows it ended (a container waiting to
        // be restarted reads as running and restarting).
        if (!state.value("Running", false) || state.value("Restarting", false))
          k.exitCode = state.value("ExitCode", int64_t{-1});
        k.error = stringMember(state, "Error");
      }
    }
    if (!k.id.empty()) out.push_back(std::move(k));
  }
  std::sort(out.begin(), out.end(), [](const Container& a, const Container& b) {
    return a.createdSec != b.createdSec ? a.createdSec < b.createdSec : a.instance < b.instance;
  });
  return out;
}

std::map<std::string, std::string> logOptionsOf(const ContainerSpec& s) {
  return {{"max-size", s.logMaxSize}, {"max-file", std::to_string(s.logMaxFiles)}};
}

bool sameRun(const Container& earlier, const Container& later) {
  return earlier.id == later.id && earlier.state == "running" && later.state == "running" &&
         earlier.restarts == later.restarts && earlier.started == later.started &&
         earlier.ip == later.ip && earlier.hostPort == later.hostPort;
}

klumo::Result<std::string> createContainer(EngineApi& api, const ContainerSpec& s) {
  json host = {{"Init", true}, {"RestartPolicy", {{"Name", "always"}}}};
  if (!s.logMaxSize.empty())
    host["LogConfig"] = {{"Type", "json-file"}, {"Config", logOptionsOf(s)}};
  if (s.nanoCpus > 0) host["NanoCpus"] = s.nanoCpus;
  if (s.memoryBytes > 0) host["Memory"] = s.memoryBytes;
  json body = {{"Image", s.image},
               {"Env", s.env},
               {"Labels",
                {{"lumo.owner", s.owner},
                 {"lumo.evon", s.evon},
                 {"lumo.release", s.verstr},
                 {"lumo.region", s.region},
                 {"lumo.instance", s.instance},
                 {"lumo.deployment", s.deployment}}},
               {"HostConfig", host}};
  auto answer =
      api.expect("POST", "/containers/create?" + encodeQuery({{"name", s.instance}}), body.dump());
  if (answer.err) return answer.err;
  auto j = json::parse(answer.value, nullptr, false);
  if (!j.is_object() || !j["Id"].is_string()) {
    return klumo::newError("the Docker Engine created a container without naming it");
  }
  return j["Id"].get<std::string>();
}

klumo::Error startContainer(EngineApi& api, const std::string& id) {
  auto r = api.expect("POST", "/containers/" + escapePath(id) + "/start");
  return r.err;
}

klumo::Error removeContainer(EngineApi& api, const std::string& id) {
  auto r = api.call("DELETE", "/containers/" + escapePath(id) + "?force=1");
  if (r.err) return r.err;
  if (r.value.status >= 400 && r.value.status != 404) {
    return klumo::newError("Error response from daemon: " + r.value.body);
  }
  return {};
}

klumo::Error stopAndRemoveContainer(EngineApi& api, const std::string& id, int64_t graceMs) {
  int64_t seconds = (graceMs + 999) / 1000;
  auto r = api.call(
      "POST",
      "/containers/" + escapePath(id) + "/stop?" + encodeQuery({{"t", std::to_string(seconds)}}),
      "", "", std::chrono::milliseconds(seconds * 1000 + 60000));
  if (r.err) return r.err;
  // 304: it had stopped already; 404: it is gone.
  if (r.value.status >= 400 && r.value.status != 404) {
    return klumo::newError("Error response from daemon: " + r.value.body);
  }
  return removeContainer(api, id);
}

klumo::Error pullImage(EngineApi& api, const std::string& reference, const std::string& auth) {
  std::string name = reference, tag = "latest";
  auto colon = reference.rfind(':');
  auto slash = reference.rfind('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon > slash)) {
    name = reference.substr(0, colon);
    tag = reference.substr(colon + 1);
  }
  auto body = api.expect(
      "POST", "/images/create?" + encodeQuery({{"fromImage", name}, {"tag", tag}}), "", auth);
  if (body.err) return body.err;
  std::istringstream lines(body.value);
  std::string line;
  while (std::getline(lines, line)) {
    auto j = json::parse(line, nullptr, false);
    if (j.is_object() && j["error"].is_string()) {
      return klumo::newError("Error response from daemon: " + j["error"].get<std::string>());
    }
  }
  return {};
}

}  // namespace lumod::runtime
