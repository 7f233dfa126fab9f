// Every sub-command of klumoctl, registered from one table: a new command is
// its own file, one declaration and one row here, and its CMake source line.
#pragma once

#include <span>

#include "shell/command_record.h"

namespace klumo::shell {
struct Env;
}  // namespace klumo::shell

namespace klumo::commands {

std::unique_ptr<cli::Command> newApplyCmd(shell::Session& s);
std::unique_ptr<cli::Command> newAttachCmd(shell::Session& s);
std::unique_ptr<cli::Command> newDeployCmd(shell::Session& s);
std::unique_ptr<cli::Command> newFlavorsCmd(shell::Session& s);
std::unique_ptr<cli::Command> newListImageCmd(shell::Session& s);
std::unique_ptr<cli::Command> newInstanceCmd(shell::Session& s);
std::unique_ptr<cli::Command> newListCmd(shell::Session& s);
std::unique_ptr<cli::Command> newLogCmd(shell::Session& s);
std::unique_ptr<cli::Command> newLoginCmd(shell::Session& s);
std::unique_ptr<cli::Command> newLogoutCmd(shell::Session& s);
std::unique_ptr<cli::Command> newPullImageCmd(shell::Session& s);
std::unique_ptr<cli::Command> newPushImageCmd(shell::Session& s);
std::unique_ptr<cli::Command> newRegionCmd(shell::Session& s);
std::unique_ptr<cli::Command> newRegisterCmd(shell::Session& s);
std::unique_ptr<cli::Command> newReleaseCmd(shell::Session& s);
std::unique_ptr<cli::Command> newUnApplyCmd(shell::Session& s);
std::unique_ptr<cli::Command> newUnRegisterCmd(shell::Session& s);

// The root's sub-commands in the order they are added (help lists them by
// name within each group).
inline constexpr shell::NewCommandFunc kCommandTable[] = {
    newApplyCmd,  newAttachCmd,   newDeployCmd,  newFlavorsCmd, newListImageCmd,  newInstanceCmd,
    newListCmd,   newLogCmd,      newLoginCmd,   newLogoutCmd,  newPullImageCmd,  newPushImageCmd,
    newRegionCmd, newRegisterCmd, newReleaseCmd, newUnApplyCmd, newUnRegisterCmd,
};

// The whole program: the shell's run over the command table. Parses
// env.args, runs the selected command and returns the exit status.
int run(shell::Env& env);

}  // namespace klumo::commands
