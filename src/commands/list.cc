// list: the evons the controller shows to the user.
#include "commands/errors.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

Error listRun(Session&, cli::Command&, const Args&) { return notAvailableYet("list"); }

}  // namespace

std::unique_ptr<cli::Command> newListCmd(Session& s) {
  return newCommand(s, "list", "List evons.", [&s](cli::Command& cmd, const Args& args) {
    return listRun(s, cmd, args);
  });
}

}  // namespace klumo::commands
