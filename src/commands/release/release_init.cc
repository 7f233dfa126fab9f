#include "commands/release/release_jobs.h"
#include "releasespec/release_spec.h"
#include "releasespec/spec_dir.h"
#include "shell/session.h"

namespace klumo::commands {

Error initRun(shell::Session& s, const releaseArgs& a) {
  Result<std::string> dir = releasespec::enterSpecDir(a.mkconfig);
  if (!dir.ok()) return dir.err;
  s.logger.print("write default spec to " + releasespec::specPath(dir.value) + "\n");
  s.logger.print("\n-----content-----" + std::string(releasespec::defaultSpec) + "----------\n");
  return releasespec::writeSpecFile(dir.value, releasespec::defaultSpec);
}

}  // namespace klumo::commands
