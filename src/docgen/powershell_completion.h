// The PowerShell completion script, written from the command tree: command
// names with their short texts, flags with their usage texts and the fixed
// values of flags, offered by one native argument completer.
#pragma once

#include <string>

#include "cli/command.h"

namespace klumo::docgen {

// A script to dot-source (from $PROFILE) that registers the completer for
// NAME and NAME.exe. A free flag value or a positional word is left to
// PowerShell's file names.
std::string powershellCompletion(const cli::Command& root);

// s as a PowerShell single-quoted string: every quote inside (PowerShell also
// reads the typographic single quotes as quotes) is doubled.
std::string powershellQuote(const std::string& s);

}  // namespace klumo::docgen
