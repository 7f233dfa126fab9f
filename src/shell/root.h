// The root command: the tree of all sub-commands, the root flags, the help's
// grouping and footer, and the version output.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "cli/command.h"
#include "shell/command_record.h"

namespace klumo::shell {

struct Session;

// The help group of a command: "Login", "Essential" or "Other".
std::string command_type(const std::string& name);

// "Kelto lumo command-line tool, version:  <VERSION>" on standard output.
void printVersion(const Session& s);

// RootCmd with the given sub-commands, built for this run.
std::unique_ptr<cli::Command> newRootCmd(Session& s, std::span<const NewCommandFunc> commands);

}  // namespace klumo::shell
