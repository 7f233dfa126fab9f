#include "commands/table.h"

#include "shell/run.h"

namespace klumo::commands {

int run(shell::Env& env) { return run(env, kCommandTable); }

}  // namespace klumo::commands
