// The containers of lumod's instances on one Engine. Each carries labels
// naming its owner (one lumod state), evon, release, region, instance and
// deployment, so a restarted lumod finds what it started.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "lumod/runtime/engine_api.h"

namespace lumod::runtime {

struct ContainerSpec {
  std::string owner, evon, verstr, region, instance, deployment;
  std::string image;             // the reference the Engine runs
  std::vector<std::string> env;  // KEY=VALUE
  int64_t nanoCpus = 0;          // 0: no limit
  int64_t memoryBytes = 0;       // 0: no limit
  // The Engine's rotation of the output it keeps (json-file's max-size and
  // max-file); an empty size: the Engine's default, unbounded.
  std::string logMaxSize;
  uint64_t logMaxFiles = 0;
};

// The Engine's log driver options of `spec`: json-file with its rotation.
std::map<std::string, std::string> logOptionsOf(const ContainerSpec& spec);

struct Container {
  std::string id, evon, verstr, region, instance, deployment;
  std::string service;  // the Swarm service of a task; empty for a container
  std::string state;    // the Engine's word: created, running, restarting, exited, ...
  int64_t createdSec = 0;
  std::string ip;        // the address to probe it at, empty when it has none
  int64_t hostPort = 0;  // the port there when the Engine published one, else 0
  int64_t restarts = 0;
  std::string started;    // when this run of it began, as the Engine words it
  int64_t exitCode = -1;  // of its last run once it has ended; -1 while it runs or unknown
  std::string error;      // why its last start or run failed, as the Engine words it
};

// Whether `later` shows the same run of the container `earlier` showed
// running: same id, start, restart count and address, and still running.
bool sameRun(const Container& earlier, const Container& later);

// The owner's containers in every state, oldest first.
klumo::Result<std::vector<Container>> listContainers(EngineApi& api, const std::string& owner);

// Creates the container (named after its instance) and returns its id.
klumo::Result<std::string> createContainer(EngineApi& api, const ContainerSpec& spec);
klumo::Error startContainer(EngineApi& api, const std::string& id);
// Removes at once (SIGKILL); one already gone counts as removed.
klumo::Error removeContainer(EngineApi& api, const std::string& id);
// Sends the stop signal, gives the container `graceMs` to end (the Engine
// counts whole seconds, so it is rounded up), then removes it. A stopped
// container stays stopped: its restart policy does not start it again.
klumo::Error stopAndRemoveContainer(EngineApi& api, const std::string& id, int64_t graceMs);

// Pulls NAME:TAG with the registry credentials `auth` (X-Registry-Auth);
// the Engine reports a failed pull inside its answer.
klumo::Error pullImage(EngineApi& api, const std::string& reference, const std::string& auth);

}  // namespace lumod::runtime
