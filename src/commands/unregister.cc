// unregister: delete an evon.
#include "commands/errors.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

Error unRegisterRun(Session&, cli::Command&, const Args&) { return notAvailableYet("unregister"); }

}  // namespace

std::unique_ptr<cli::Command> newUnRegisterCmd(Session& s) {
  auto cmd = newCommand(s, "unregister <evon>", "Unregister an evon.",
                        [&s](cli::Command& c, const Args& args) { return unRegisterRun(s, c, args); });
  cmd->suggestFor = {"unreg"};
  return cmd;
}

}  // namespace klumo::commands
