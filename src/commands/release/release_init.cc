#include "commands/release/release_jobs.h"
#include "releasespec/release_spec.h"
#include "releasespec/spec_dir.h"
#include "shell/session.h"

namespace klumo::commands {

Error initRun(Session& s, const releaseArgs& a) {
  Result<std::string> dir = enterSpecDir(a.mkconfig);
  if (!dir.ok()) return dir.err;
  s.logger.print("write default spec to " + specPath(dir.value) + "\n");
  s.logger.print("\n-----content-----" + std::string(defaultSpec) + "----------\n");
  return writeSpecFile(dir.value, defaultSpec);
}

}  // namespace klumo::commands
