// pull: fetch an image of the platform's registry into the local Docker.
#include "commands/errors.h"
#include "commands/examples.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

Error pullImageRun(Session&, cli::Command&, const Args&) { return notAvailableYet("pull"); }

}  // namespace

std::unique_ptr<cli::Command> newPullImageCmd(Session& s) {
  auto cmd = newCommand(s, "pull <image>", "Pull a docker image from the kelto evon repository.",
                        [&s](cli::Command& c, const Args& args) { return pullImageRun(s, c, args); });
  cmd->example = indentedExample(s, "klumoctl pull ubuntu:14.04");
  return cmd;
}

}  // namespace klumo::commands
