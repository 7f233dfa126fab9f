// region: the regions a release can be deployed to.
#include "commands/errors.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

Error regionRun(Session&, cli::Command&, const Args&) { return notAvailableYet("region"); }

}  // namespace

std::unique_ptr<cli::Command> newRegionCmd(Session& s) {
  return newCommand(s, "region", "List regions.", [&s](cli::Command& cmd, const Args& args) {
    return regionRun(s, cmd, args);
  });
}

}  // namespace klumo::commands
