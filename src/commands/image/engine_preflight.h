// What push and pull do with the local Docker Engine before moving an
// image: build the Engine client from DOCKER_HOST, make sure an Engine
// answers within a few seconds, and refuse Engines too old for the API.
#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "docker/engine_client.h"

namespace klumo::shell {
struct Env;
}  // namespace klumo::shell

namespace klumo::commands {

// The text for an Engine that stays silent past a time limit.
inline constexpr const char* kDaemonSilent =
    "Cannot connect to the Docker daemon. Is 'docker -d' running on this host?";

// The Engine client for DOCKER_HOST (unset or empty: the default socket).
// It does not contact the Engine; a bad address fails with
// "dockerclient.NewClient error: %q".
Result<std::shared_ptr<docker::EngineClient>> obtainDockerCli(const shell::Env& env);

// None for an Engine version of 1.12 or later; otherwise evonCliError -1.
Error checkDockerDaemonVersion(const std::string& version);

// A failure of a time-limited Engine call: kDaemonSilent when the limit ran
// out (also when the expiry is wrapped in a longer text), else `err`.
Error silentDaemonOr(const Error& err);

// obtainDockerCli, then the Engine's version within 5 seconds, then the
// version check. Returns the client ready for use under `ctx`.
Result<std::shared_ptr<docker::EngineClient>> enginePreflight(const shell::Env& env,
                                                              const Ctx& ctx);

}  // namespace klumo::commands
