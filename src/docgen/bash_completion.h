// The bash completion script, written from the command tree: it completes
// command names and the flags each command lists in its help.
#pragma once

#include <string>

#include "cli/command.h"

namespace klumo::docgen {

// A script to source: defines _<name> and registers it with `complete` for
// the program `root.name()`. A flag value or a positional word falls back to
// file names.
std::string bashCompletion(const cli::Command& root);

}  // namespace klumo::docgen
