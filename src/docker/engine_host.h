// The Engine's address as DOCKER_HOST writes it: scheme "://" rest, with
// tcp (host:port and an optional path prefix, plain HTTP), unix (a socket
// path) and npipe (a Windows named pipe).
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace klumo::docker {

inline constexpr const char* kDefaultDockerHost = "unix:///var/run/docker.sock";

struct EngineHost {
  std::string text;      // the address as given, for messages
  std::string proto;     // "tcp", "unix" or "npipe"
  std::string addr;      // host:port, socket path or pipe path
  std::string basePath;  // tcp only: put in front of every request path
};

// Splits an address. Fails with "unable to parse docker host `X`" when it has
// no "://", and on a tcp address that is not host[:port][/path].
Result<EngineHost> parseEngineHost(std::string_view text);

}  // namespace klumo::docker
