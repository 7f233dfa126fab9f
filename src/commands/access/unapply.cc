// unapply: give up the access to somebody else's evon.
#include "commands/access/access_change.h"
#include "commands/table.h"
#include "shell/errors.h"
#include "shell/session.h"

namespace klumo::commands {

namespace {

Error unApplyRun(shell::Session& s, cli::Command&, const shell::Args& args) {
  return runAccessChange(s, args, &api::Client::UnApplyEvon, "Unapply");
}

}  // namespace

std::unique_ptr<cli::Command> newUnApplyCmd(shell::Session& s) {
  return shell::newCommand(
      s, "unapply <evon>", "Revoke access permission to the evon app.",
      [&s](cli::Command& cmd, const shell::Args& args) { return unApplyRun(s, cmd, args); });
}

}  // namespace klumo::commands
