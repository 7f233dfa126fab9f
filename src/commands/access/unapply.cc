// unapply: give up the access to somebody else's evon.
#include "commands/access/access_change.h"
#include "commands/table.h"
#include "shell/errors.h"
#include "shell/session.h"

namespace klumo::commands {

namespace {

Error unApplyRun(Session& s, cli::Command&, const Args& args) {
  return runAccessChange(s, args, &api::Client::UnApplyEvon, "Unapply");
}

}  // namespace

std::unique_ptr<cli::Command> newUnApplyCmd(Session& s) {
  return newCommand(s, "unapply <evon>", "Revoke access permission to the evon app.",
                    [&s](cli::Command& cmd, const Args& args) { return unApplyRun(s, cmd, args); });
}

}  // namespace klumo::commands
