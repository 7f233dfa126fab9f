// One run of the program over env.args with the given sub-commands.
#pragma once

#include <span>

#include "shell/command_record.h"
#include "shell/env.h"

namespace klumo::shell {

// Parses env.args, runs the selected command and returns the exit status.
// Every piece of state (command tree, flag storage, output logger) is built
// inside this call, so it may be called repeatedly.
int run(Env& env, std::span<const NewCommandFunc> commands);

}  // namespace klumo::shell
