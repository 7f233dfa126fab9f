// push: upload a local Docker image to the platform's registry.
#include "commands/errors.h"
#include "commands/examples.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

Error pushImageRun(Session&, cli::Command&, const Args&) { return notAvailableYet("push"); }

}  // namespace

std::unique_ptr<cli::Command> newPushImageCmd(Session& s) {
  auto cmd = newCommand(s, "push <image>", "Push a docker image to register the kelto evon repository.",
                        [&s](cli::Command& c, const Args& args) { return pushImageRun(s, c, args); });
  cmd->example = indentedExample(s, "klumoctl push ubuntu:14.04");
  return cmd;
}

}  // namespace klumo::commands
