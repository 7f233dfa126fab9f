#include "commands/release_jobs.h"
#include "commands/release_spec.h"
#include "commands/session.h"
#include "commands/spec_dir.h"

namespace klumo::commands {

Error initRun(Session& s, const releaseArgs& a) {
  Result<std::string> dir = enterSpecDir(a.mkconfig);
  if (dir.err) return dir.err;
  s.logger.print("write default spec to " + specPath(dir.value) + "\n");
  s.logger.print("\n-----content-----" + std::string(defaultSpec) + "----------\n");
  return writeSpecFile(dir.value, defaultSpec);
}

}  // namespace klumo::commands
