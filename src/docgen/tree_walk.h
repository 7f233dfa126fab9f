// Reading the command tree for documents built from it: the commands in the
// order the help lists them, their visible flags, and their usage lines.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace klumo::docgen {

// `cmd` and every command below it, depth first, siblings by name.
std::vector<const cli::Command*> commandsOf(const cli::Command& cmd);

// The command's path from the root: "klumoctl", "klumoctl deploy".
std::string pathOf(const cli::Command& cmd);

// The flags the command accepts that help lists (own and inherited, not
// hidden), by long name.
std::vector<const cli::Flag*> visibleFlags(const cli::Command& cmd);

// The help text without its last line, the version footer every help ends with.
std::string helpWithoutFooter(const cli::Command& cmd);

// The usage line exactly as help shows it ("klumoctl deploy [flags]").
std::string usageLine(const cli::Command& cmd);

}  // namespace klumo::docgen
