// The entry: one run of the program over env.args.
#include <ostream>

#include "cli/command.h"
#include "shell/endpoints.h"
#include "shell/env.h"
#include "shell/logger.h"
#include "shell/root.h"
#include "shell/run.h"
#include "shell/session.h"

namespace klumo::commands {

int run(Env& env, std::span<const NewCommandFunc> commands) {
  Session session(env);
  std::unique_ptr<cli::Command> root = newRootCmd(session, commands);
  std::vector<std::string> words;
  if (!env.args.empty()) words.assign(env.args.begin() + 1, env.args.end());

  Error err = cli::execute(*root, words);
  if (!err) return 0;
  writeStdLogLine(env, err.text());
  return err.is<hostsConfigError>() ? hostsConfigError::kExitStatus : 1;
}

}  // namespace klumo::commands
