// The real Docker Engine and image registry of a test run. Under ctest they
// are started once for the whole run by the "docker" fixture (the folder is
// in KLUMO_DOCKER_DIR); a test binary run by hand starts its own on first
// use and stops it at exit. Tests that need them call KLUMO_REQUIRE_DOCKER.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace klumo::testing {

struct DockerEnv {
  std::string dockerHost;  // unix:///.../docker.sock
  std::string socket;
  std::string registry;   // 127.0.0.1:PORT
  std::string tokenFile;  // the registry password of both registry users
  std::string token;
};

// The shared Engine and registry, or nullptr with the reason they cannot
// run on this machine.
const DockerEnv* sharedDocker(std::string& reason);

// Whether a machine that cannot start them counts as a failure rather than a
// skip: in CI, as root, they must run.
bool dockerRequired();

// Imports an image of one file of `size` random bytes (plus a marker file
// naming `name`) as `name` (NAME:TAG). Returns the curl/Engine output on
// failure, empty on success.
std::string importImage(const DockerEnv& d, const std::string& name, size_t size);
// Whether the Engine knows the image (name or id).
bool engineHasImage(const DockerEnv& d, const std::string& name);
// Removes the image from the Engine, ignoring failures.
void removeImage(const DockerEnv& d, const std::string& name);
// The tags the registry holds for `repository` (path under the registry),
// as its JSON answer; empty when it has none.
std::string registryTags(const DockerEnv& d, const std::string& repository);

}  // namespace klumo::testing

// Skips the test (or fails it where the Engine must run) when the Engine and
// registry are not available; otherwise binds `var` to them.
#define KLUMO_REQUIRE_DOCKER(var)                                                            \
  std::string var##Reason;                                                                   \
  const ::klumo::testing::DockerEnv* var##Ptr = ::klumo::testing::sharedDocker(var##Reason); \
  if (var##Ptr == nullptr) {                                                                 \
    if (::klumo::testing::dockerRequired()) FAIL() << var##Reason;                           \
    GTEST_SKIP() << var##Reason;                                                             \
  }                                                                                          \
  const ::klumo::testing::DockerEnv& var = *var##Ptr
