// image: the images the platform holds for the user.
#include "commands/errors.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

Error listImageRun(Session&, cli::Command&, const Args&) { return notAvailableYet("image"); }

}  // namespace

std::unique_ptr<cli::Command> newListImageCmd(Session& s) {
  return newCommand(s, "image", "List docker images that have been uploaded.", [&s](cli::Command& cmd, const Args& args) {
    return listImageRun(s, cmd, args);
  });
}

}  // namespace klumo::commands
