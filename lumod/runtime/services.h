// Swarm services and their tasks on a manager Engine. Each service is one
// release of an evon in one region and carries lumod's labels (owner, evon,
// release, region, deployment); its tasks are the instances.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "lumod/runtime/containers.h"
#include "lumod/runtime/engine_api.h"

namespace lumod::runtime {

struct SwarmService {
  std::string id, evon, verstr, region, deployment;
  uint64_t replicas = 0;
};

struct SwarmTask {
  std::string id, service, node;
  std::string state;    // the Engine's word: pending, starting, running, failed, ...
  std::string desired;  // running or shutdown
  std::string err;      // why it failed or waits (a pending one: only why no node takes it)
  int64_t slot = 0;
  int64_t createdSec = 0;
  int64_t hostPort = 0;  // the port published on the node, 0 before it is
  std::string since;     // when it took its current state
};

// The owner's services, oldest first.
klumo::Result<std::vector<SwarmService>> listServices(EngineApi& api, const std::string& owner);
// Every task of the swarm.
klumo::Result<std::vector<SwarmTask>> listTasks(EngineApi& api);
// Node id -> the node's address.
klumo::Result<std::map<std::string, std::string>> nodeAddresses(EngineApi& api);

// A service of `replicas` tasks of `spec` (its instance left empty) placed
// on nodes labelled region=REGION, with DNS round-robin endpoints and the
// release's `port` published in host mode; a task being stopped gets the
// stop signal and `stopGraceMs` before it is killed. Returns its id.
klumo::Result<std::string> createService(EngineApi& api, const ContainerSpec& spec, uint64_t port,
                                         uint64_t replicas, int64_t stopGraceMs,
                                         const std::string& auth);
klumo::Error scaleService(EngineApi& api, const std::string& id, uint64_t replicas);
klumo::Error removeService(EngineApi& api, const std::string& id);
// The instance name of a service's task: the evon and the task id's start.
std::string taskInstance(const std::string& evon, const std::string& task);

// The task id in the details in front of a service log line's text, and the
// text after them.
bool splitDetails(const std::string& line, std::string& task, std::string& text);

}  // namespace lumod::runtime
