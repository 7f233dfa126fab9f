// apply: ask for access to an evon that somebody else registered.
#include "commands/access/access_change.h"
#include "commands/table.h"
#include "shell/errors.h"
#include "shell/session.h"

namespace klumo::commands {

namespace {

Error applyRun(shell::Session& s, cli::Command&, const shell::Args& args) {
  return runAccessChange(s, args, &api::Client::ApplyEvon, "Apply");
}

}  // namespace

std::unique_ptr<cli::Command> newApplyCmd(shell::Session& s) {
  return shell::newCommand(
      s, "apply <evon>",
      "Request access permission to the evon app from others (or 3rd party evon service).",
      [&s](cli::Command& cmd, const shell::Args& args) { return applyRun(s, cmd, args); });
}

}  // namespace klumo::commands
