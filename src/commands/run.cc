// The entry: one run of the program over env.args.
#include <ostream>

#include "cli/command.h"
#include "commands/endpoints.h"
#include "commands/env.h"
#include "commands/logger.h"
#include "commands/root.h"
#include "commands/session.h"

namespace klumo::commands {

int run(Env& env) {
  Session session(env);
  std::unique_ptr<cli::Command> root = newRootCmd(session);
  std::vector<std::string> words;
  if (!env.args.empty()) words.assign(env.args.begin() + 1, env.args.end());

  Error err = cli::execute(*root, words);
  if (!err) return 0;
  writeStdLogLine(env, err.text());
  return err.is<hostsConfigError>() ? hostsConfigError::kExitStatus : 1;
}

}  // namespace klumo::commands
