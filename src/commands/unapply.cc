// unapply: give up the access to somebody else's evon.
#include "commands/access_change.h"
#include "commands/errors.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

Error unApplyRun(Session& s, cli::Command&, const Args& args) {
  return runAccessChange(s, args, &api::apiClient::UnApplyEvon, "Unapply");
}

}  // namespace

std::unique_ptr<cli::Command> newUnApplyCmd(Session& s) {
  return newCommand(s, "unapply <evon>", "Revoke access permission to the evon app.", [&s](cli::Command& cmd, const Args& args) {
    return unApplyRun(s, cmd, args);
  });
}

}  // namespace klumo::commands
