// The manual page klumoctl.1, written from the command tree so that it says
// what the help texts say.
#pragma once

#include <string>

#include "cli/command.h"

namespace klumo::docgen {

// The page in man(7) markup: the root's texts and flags, then one section
// per command holding its help as the command prints it.
std::string manPage(const cli::Command& root, const std::string& version);

// `text` safe as man(7) input lines: backslashes escaped, hyphens made
// minus signs (so pasted flags work), a line starting with a control
// character ("." or "'") kept as text.
std::string roffEscape(const std::string& text);

}  // namespace klumo::docgen
