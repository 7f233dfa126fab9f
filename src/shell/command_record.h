// What every command's start-up step uses to make its record, and the shape
// of the start-up step itself, so the root can be built from a list of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"

namespace klumo::shell {

struct Session;

using Args = std::vector<std::string>;

// The start-up step of a sub-command: builds the command's record (usage
// line, texts, flags bound to its own storage, example) for this run.
using NewCommandFunc = std::unique_ptr<cli::Command> (*)(Session&);

// A command record with its usage line and short text whose run function is
// installed through wrapError.
std::unique_ptr<cli::Command> newCommand(Session& s, std::string use, std::string shortText,
                                         cli::RunFunc run);

}  // namespace klumo::shell
