// A command record of the sub-command framework and the tree it forms. The
// framework knows nothing of the program: the program fills in the texts,
// flags, run functions and the help's grouping and footer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_streams.h"
#include "base/error.h"
#include "cli/flag.h"

namespace klumo::cli {

class Command;

// A run function gets its command and the positional words.
using RunFunc = std::function<Error(Command&, const std::vector<std::string>&)>;

// How the root's help lists its sub-commands: one block per group, in this
// order, each command under the group that `groupOf` names for it.
struct CommandGroups {
  std::vector<std::string> order;
  std::function<std::string(const std::string& name)> groupOf;
};

class Command {
 public:
  std::string use;                      // usage line: the name, then argument placeholders
  std::string shortText;                // one line, shown in command lists
  std::string longText;                 // head of the help; the short text when empty
  std::string example;                  // shown under "Examples:" exactly as written
  std::vector<std::string> suggestFor;  // extra words that suggest this command
  RunFunc run;

  // The first word of the usage line.
  std::string name() const;
  Command* parent() const { return parent_; }
  Command& root();

  Command& add(std::unique_ptr<Command> child);
  const std::vector<std::unique_ptr<Command>>& commands() const { return children_; }
  // The sub-command with exactly this name, or nullptr.
  Command* find(const std::string& name) const;

  FlagSet& flags() { return flags_; }                 // this command only
  FlagSet& persistentFlags() { return persistent_; }  // inherited below
  const FlagSet& flags() const { return flags_; }
  const FlagSet& persistentFlags() const { return persistent_; }

  // Root settings, read by the whole tree.
  CommandGroups groups;
  std::string footer;  // last line of every help
  Writer* out = nullptr;
  Writer* err = nullptr;

  // The help: long or short text, an empty line, then the usage block.
  std::string helpText() const;
  // "Usage:" through the footer.
  std::string usageText() const;
  // Writes helpText() to the root's output.
  Error printHelp() const;

  bool isHelpCommand() const { return isHelp_; }

  // Flags defined on this command (plain and persistent), and those it
  // inherits from the persistent flags of its ancestors. Hidden ones included.
  std::vector<const Flag*> ownFlags() const;
  std::vector<const Flag*> inheritedFlags() const;

 private:
  friend Error execute(Command& root, const std::vector<std::string>& words);
  friend void prepare(Command& root);

  std::string commandPath() const;
  std::string useLine() const;
  const Command& rootConst() const;
  bool hasSubCommandsToList() const;
  // Every command answers -h/--help unless it defines a flag of that name.
  void addHelpFlags();

  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  FlagSet flags_;
  FlagSet persistent_;
  bool helpFlag_ = false;  // storage of the -h/--help flag
  bool isHelp_ = false;
};

// Adds what the framework gives every tree: the `help` command and the
// -h/--help flags. execute() does it on first use; a program that only reads
// the tree (the man page and completion generator) calls it itself.
void prepare(Command& root);

// Runs the tree over the words after the program path: selects the
// sub-command by the first word that is not a flag, parses its flags, prints
// its help for -h/--help, or calls its run function. Adds the `help` command
// and every -h/--help flag on first use. The error is the framework's (unknown
// command, bad flag) or the run function's.
Error execute(Command& root, const std::vector<std::string>& words);

}  // namespace klumo::cli
