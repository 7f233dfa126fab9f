#include "shell/command_record.h"

#include "shell/errors.h"

namespace klumo::shell {

std::unique_ptr<cli::Command> newCommand(Session& s, std::string use, std::string shortText,
                                         cli::RunFunc run) {
  auto cmd = std::make_unique<cli::Command>();
  cmd->use = std::move(use);
  cmd->shortText = std::move(shortText);
  cmd->run = wrapError(s, std::move(run));
  return cmd;
}

}  // namespace klumo::shell
