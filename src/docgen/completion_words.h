// What a shell completion offers at each command path, read from the command
// tree: the sub-commands with their short texts, and the visible flags with
// their forms, usage texts and fixed values. Each shell's script is written
// from these lists.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

namespace klumo::docgen {

struct CompletionFlag {
  std::vector<std::string> forms;  // "--region", then "-r" when there is a short form
  std::string usage;
  bool takesValue = false;
  std::vector<std::string> values;  // fixed values; empty when the value is free
};

struct CompletionNode {
  std::string path;  // below the root, as the scripts key it: "" or "release"
  std::vector<std::pair<std::string, std::string>> subcommands;  // name, short text
  std::vector<CompletionFlag> flags;
};

// Every command of the tree, in the order of commandsOf.
std::vector<CompletionNode> completionNodes(const cli::Command& root);

// s in single quotes, for every shell the scripts are written for.
std::string shellQuote(const std::string& s);

// The words joined by single spaces.
std::string joinWords(const std::vector<std::string>& words);

}  // namespace klumo::docgen
