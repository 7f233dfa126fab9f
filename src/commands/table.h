// Every sub-command of klumoctl, registered from one table: a new command is
// its own file, one declaration and one row here, and its CMake source line.
#pragma once

#include <span>

#include "shell/command_record.h"

namespace klumo::commands {

struct Env;

std::unique_ptr<cli::Command> newApplyCmd(Session& s);
std::unique_ptr<cli::Command> newAttachCmd(Session& s);
std::unique_ptr<cli::Command> newDeployCmd(Session& s);
std::unique_ptr<cli::Command> newFlavorsCmd(Session& s);
std::unique_ptr<cli::Command> newListImageCmd(Session& s);
std::unique_ptr<cli::Command> newInstanceCmd(Session& s);
std::unique_ptr<cli::Command> newListCmd(Session& s);
std::unique_ptr<cli::Command> newLogCmd(Session& s);
std::unique_ptr<cli::Command> newLoginCmd(Session& s);
std::unique_ptr<cli::Command> newLogoutCmd(Session& s);
std::unique_ptr<cli::Command> newPullImageCmd(Session& s);
std::unique_ptr<cli::Command> newPushImageCmd(Session& s);
std::unique_ptr<cli::Command> newRegionCmd(Session& s);
std::unique_ptr<cli::Command> newRegisterCmd(Session& s);
std::unique_ptr<cli::Command> newReleaseCmd(Session& s);
std::unique_ptr<cli::Command> newUnApplyCmd(Session& s);
std::unique_ptr<cli::Command> newUnRegisterCmd(Session& s);

// The root's sub-commands in the order they are added (help lists them by
// name within each group).
inline constexpr NewCommandFunc kCommandTable[] = {
    newApplyCmd,  newAttachCmd,   newDeployCmd,  newFlavorsCmd, newListImageCmd,  newInstanceCmd,
    newListCmd,   newLogCmd,      newLoginCmd,   newLogoutCmd,  newPullImageCmd,  newPushImageCmd,
    newRegionCmd, newRegisterCmd, newReleaseCmd, newUnApplyCmd, newUnRegisterCmd,
};

// The whole program: the shell's run over the command table. Parses
// env.args, runs the selected command and returns the exit status.
int run(Env& env);

}  // namespace klumo::commands
