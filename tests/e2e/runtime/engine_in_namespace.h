// A Docker Engine and image registry in a network namespace of the test's
// own (tools/start-docker start-netns), with the test image pushed to the
// registry. The test process joins the namespace, so the lumod processes it
// starts reach the containers' addresses. One per test binary.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/docker_env.h"

namespace klumo::e2e {

struct NamespacedEngine {
  std::string socket;     // the Engine's unix socket
  std::string registry;   // 127.0.0.1:PORT inside the namespace
  std::string tokenFile;  // the registry password
  std::string netns;

  // The lumod flags that run instances on this Engine with this registry.
  std::vector<std::string> lumodArgs() const;
  // GET of the Engine API (path after the version); null when it fails.
  nlohmann::json get(const std::string& path) const;
  // Removes a container, running or not.
  void remove(const std::string& id) const;
  // The containers of every owner, in every state.
  nlohmann::json containers() const;
};

// The shared Engine, or nullptr with the reason it cannot run here.
const NamespacedEngine* namespacedEngine(std::string& reason);

// The test image: FROM scratch with busybox; it prints "out-line MODE=..."
// on stdout and "err-line" on stderr, then exits with status 3 when CRASH is
// set, else serves /www (with /www/health) over HTTP on port 8080; with FLOOD
// set it also prints "y" lines as fast as it can (`yes`) all the while; /cgi-bin/slow?SECONDS
// answers any method after that time (half a second without it). Pushed as u1/hello:1.0 and
// u1/hello:2.0, the namespace of the first user of a fresh lumod. Builds it in the Engine at
// `socket` (files under `dir`) and pushes it to `registry`; the failure, or empty.
std::string buildTestImage(const std::string& socket, const std::string& registry,
                           const std::string& tokenFile, const std::string& dir);

// Polls `done` for up to `seconds`; true once it holds.
template <class F>
bool eventually(F done, int seconds = 60) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return done();
}

// Binds `var` to what `get(reason)` gives, or skips the test with the reason
// (fails it where the engines must run: CI as root).
#define REQUIRE_SHARED(var, get)                                   \
  std::string var##Reason;                                         \
  const auto* var##Ptr = get(var##Reason);                         \
  if (var##Ptr == nullptr) {                                       \
    if (::klumo::testing::dockerRequired()) FAIL() << var##Reason; \
    GTEST_SKIP() << var##Reason;                                   \
  }                                                                \
  const auto& var = *var##Ptr

// curl ARGS against the Engine at `socket`: the answer's body.
std::string curl(const std::string& socket, std::vector<std::string> args);

}  // namespace klumo::e2e
