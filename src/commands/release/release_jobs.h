// The three jobs of the release command: write the default spec
// (--mkconfig), build a release from a spec (--config), and the views of
// an evon's releases or of one release.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "shell/req_client.h"

namespace klumo::shell {
struct Session;
}  // namespace klumo::shell

namespace klumo::commands {

// Flag storage of the release command.
struct releaseArgs {
  bool detail = false;
  std::string mkconfig;  // folder to write the default spec into
  std::string config;    // folder holding the spec to build from
};

// Writes the default spec into the --mkconfig folder and shows it.
Error initRun(shell::Session& s, const releaseArgs& a);

// Creates the release that the spec in the --config folder describes.
Error buildRun(shell::Session& s, const releaseArgs& a);

// The evon view: its mode and releases; with detail, where they run.
Error evonInfo(shell::Session& s, const shell::ReqClient& c, const std::string& evon, bool detail);

// The release view: one release; with detail, where it runs.
Error releaseInfo(shell::Session& s, const shell::ReqClient& c, const std::string& evon,
                  const std::string& version, bool detail);

}  // namespace klumo::commands
