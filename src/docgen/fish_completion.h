// The fish completion script, written from the command tree: command names
// and flags with their help texts, and the fixed values of flags.
#pragma once

#include <string>

#include "cli/command.h"

namespace klumo::docgen {

// A file for fish's vendor_completions.d. A free flag value or a positional
// word falls back to file names.
std::string fishCompletion(const cli::Command& root);

}  // namespace klumo::docgen
