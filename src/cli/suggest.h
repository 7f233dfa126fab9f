// Suggestions for a word that names no command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace klumo::cli {

// Edit distance (insertions, deletions, substitutions), ASCII letters
// compared without regard to case.
size_t levenshteinFold(std::string_view a, std::string_view b);

// The names of `parent`'s commands suggested for `typed`, in the order of the
// command list, `help` skipped: once when within edit distance 2 or when the
// name starts with `typed` (both case-insensitive), and once more for every
// suggestion word equal to `typed` without regard to case.
std::vector<std::string> suggestionsFor(const Command& parent, std::string_view typed);

// "unknown command "w" for "root"" with the suggestion block appended.
Error unknownCommandError(const Command& parent, const std::string& typed);

}  // namespace klumo::cli
