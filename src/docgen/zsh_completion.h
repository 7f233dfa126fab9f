// The zsh completion function, written from the command tree: command names
// and flags with their help texts, and the fixed values of flags.
#pragma once

#include <string>

#include "cli/command.h"

namespace klumo::docgen {

// The file _<name> for a folder on zsh's fpath ("#compdef <name>"). A free
// flag value or a positional word falls back to file names.
std::string zshCompletion(const cli::Command& root);

}  // namespace klumo::docgen
