// flavor: the machine sizes a release may name.
#include "commands/errors.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

Error flavorsRun(Session&, cli::Command&, const Args&) { return notAvailableYet("flavor"); }

}  // namespace

std::unique_ptr<cli::Command> newFlavorsCmd(Session& s) {
  return newCommand(s, "flavor", "List flavors.", [&s](cli::Command& cmd, const Args& args) {
    return flavorsRun(s, cmd, args);
  });
}

}  // namespace klumo::commands
