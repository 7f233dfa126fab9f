// The start-up step of every sub-command: each builds the command's record
// (usage line, texts, flags bound to its own storage, example) and installs
// its run function through wrapError. One file per command holds both.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"

namespace klumo::commands {

struct Session;

using Args = std::vector<std::string>;

// A command record with its usage line and short text whose run function is
// installed through wrapError.
std::unique_ptr<cli::Command> newCommand(Session& s, std::string use, std::string shortText,
                                         cli::RunFunc run);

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

}  // namespace klumo::commands
